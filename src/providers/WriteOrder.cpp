#include "providers/WriteOrder.h"

WriteOrder::Turn::~Turn()
{
    if (m_done)
        m_done->finish();
}

WriteOrder::Turn WriteOrder::next(const QString& key)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> previous = m_last.value(key);
    if (previous.isFinished())
        previous = QFuture<void>(); // a default future counts as finished: nothing to wait for
    m_last.insert(key, done->future());
    return Turn(std::move(previous), std::move(done));
}
