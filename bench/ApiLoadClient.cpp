// The callers of the local bot API, in a process of their own as the bot's agent and the tunnel
// are: N client threads with blocking sockets share M GET requests, each on a new connection
// with "Connection: close". The token comes on the first line of standard input, so that it is
// not on the command line.
// Usage: tavelo_api_load <port> <clients> <requests> <path-and-query> [<first check-in, yyyy-mm-dd>]
// With a first check-in, each request is a booking posted to the path instead: request k books one
// night from that day plus k days for one adult (answered 201).
// Prints one line: "p50=<ms> p99=<ms> max=<ms> req/s=<r> failures=<n>"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// One request on a fresh connection; the milliseconds it took, or a negative value on failure
// (no answer, or another status than `expected`).
double timedRequest(unsigned short port, const std::string& request, const std::string& expected)
{
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    // The answer ends when the server closes; only its status line is looked at.
    char status[12];
    size_t have = 0;
    char buffer[65536];
    ssize_t count = 0;
    while ((count = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        const size_t take = std::min(sizeof status - have, static_cast<size_t>(count));
        std::copy(buffer, buffer + take, status + have);
        have += take;
    }
    ::close(fd);
    if (have < sizeof status || std::string(status, sizeof status) != expected)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s <port> <clients> <requests> <path-and-query> [<first check-in>]\n", argv[0]);
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    const int clients = std::max(1, std::atoi(argv[2]));
    const int requests = std::max(1, std::atoi(argv[3]));
    std::string token;
    std::getline(std::cin, token);
    const std::string request = std::string("GET ") + argv[4] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                + "X-Bot-Token: " + token + "\r\n\r\n";
    std::optional<std::chrono::sys_days> firstNight;
    if (argc == 6) {
        int year = 0;
        unsigned month = 0, day = 0;
        if (std::sscanf(argv[5], "%d-%u-%u", &year, &month, &day) != 3)
            return 2;
        firstNight = std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
    }
    // Request k: the GET above, or the booking of the night k days after the first.
    const auto requestFor = [&](int k) {
        if (!firstNight)
            return request;
        const auto text = [](std::chrono::sys_days night) {
            const std::chrono::year_month_day date(night);
            char out[16];
            std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                          unsigned(date.day()));
            return std::string(out);
        };
        const std::chrono::sys_days in = *firstNight + std::chrono::days(k);
        const std::string body = "{\"first_name\":\"Carga\",\"last_name\":\"Cliente " + std::to_string(k) +
                                 "\",\"phone\":\"0414000" + std::to_string(k) + "\",\"check_in\":\"" + text(in) +
                                 "\",\"check_out\":\"" + text(in + std::chrono::days(1)) + "\",\"adults\":1}";
        return std::string("POST ") + argv[4] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
               "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nX-Bot-Token: " + token + "\r\n\r\n" + body;
    };
    const std::string expected = firstNight ? "HTTP/1.1 201" : "HTTP/1.1 200";

    std::vector<std::vector<double>> times(static_cast<size_t>(clients));
    for (auto& list : times)
        list.reserve(static_cast<size_t>(requests));
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (int k = next.fetch_add(1); k < requests; k = next.fetch_add(1)) {
                const double ms = timedRequest(port, requestFor(k), expected);
                if (ms < 0)
                    ++failures;
                else
                    times[static_cast<size_t>(c)].push_back(ms);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<double> all;
    for (const auto& list : times)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    double p50 = 0, p99 = 0, max = 0, perSecond = 0;
    if (!all.empty()) {
        p50 = all[all.size() / 2];
        p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        max = all.back();
        perSecond = double(all.size()) / seconds;
    }
    std::printf("p50=%.2f ms p99=%.2f ms max=%.2f ms req/s=%.0f failures=%d\n", p50, p99, max, perSecond,
                failures.load());
    return 0;
}
