#include "core/platform/MemoryTuning.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QVersionNumber>

#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

// The room a full load takes for its records has its pages faulted in on another thread before
// the records are written there.
class PagesFaultedAheadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesComeInAsTheyWere();
};

// A block as a list's room is (not on page boundaries), half written already, half never touched:
// afterwards every whole page in it is in memory, the written half holds what was written and the
// rest reads as zeros.
void PagesFaultedAheadTest::pagesComeInAsTheyWere()
{
    utsname system{};
    QCOMPARE(uname(&system), 0);
    if (QVersionNumber::fromString(QLatin1String(system.release)) < QVersionNumber(5, 14))
        QSKIP("This kernel cannot fault pages in on request");

    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    constexpr size_t kPages = 64;
    const size_t size = kPages * page;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(mapped != MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    const size_t written = kPages / 2 * page;
    for (size_t at = 0; at < written; ++at)
        bytes[at] = static_cast<unsigned char>(at * 7 + 1);

    {
        const MemoryTuning::PagesFaultedAhead ahead({{bytes + 100, size - 200}});
    }

    std::vector<unsigned char> resident(kPages);
    QCOMPARE(mincore(mapped, size, resident.data()), 0);
    // The first and the last page are only partly in the block.
    for (size_t at = 1; at + 1 < kPages; ++at)
        QVERIFY2(resident[at] & 1, qPrintable(QStringLiteral("page %1 is not in memory").arg(at)));
    bool same = true;
    for (size_t at = 0; at < size; ++at)
        same = same && bytes[at] == (at < written ? static_cast<unsigned char>(at * 7 + 1) : 0);
    munmap(mapped, size);
    QVERIFY(same);
}

TAVELO_TEST(PagesFaultedAheadTest)
#include "PagesFaultedAheadTest.moc"
