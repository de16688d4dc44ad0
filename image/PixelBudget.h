#pragma once
#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>

// Bounds the pixel-cache bytes that concurrent conversions may hold at once. The library's
// memory limit is process-wide and it may not spill to disk, so several workers each
// converting a large photo would exhaust it together although each alone fits.
//
// A conversion holds the most only while it resizes (source, a picture scaled one way and
// the result), so each reserves step by step: what reading and preparing hold, then what
// the resize holds, then what the write holds. Growing between steps could deadlock when
// every admitted conversion waits for room the others hold, so every grant is the
// banker's, admission and growth alike: it is made only if, afterwards, all admitted
// conversions could still reach their largest remaining step in some order, each one
// finishing and giving its room to the next.
class PixelBudget
{
public:
    // What a conversion holds at most in each of its steps, in bytes of pixel cache.
    enum class Step { Prepare, Resize, Write };
    struct StepCosts
    {
        qint64 prepare = 0;  // read, turn upright, bring to sRGB
        qint64 resize = 0;   // the source, the picture scaled one way and the result
        qint64 write = 0;    // the result (the source is gone) and the writer's buffers
        qint64 of(Step step) const;
        // The most from the step on: what the conversion may still come to hold.
        qint64 claimFrom(Step step) const;
        qint64 peak() const { return claimFrom(Step::Prepare); }
    };
    // A conversion's place in the budget; 0 is none.
    using Ticket = quint64;

    explicit PixelBudget(qint64 capacityBytes);

    // The budget shared by all conversion workers, sized from the library's memory limit.
    static PixelBudget& conversions();

    // Per step, the least memory limit under which the library does that step of
    // converting the file alone at the scale (as the converter takes it) into the output
    // format (a file suffix): one byte above what the step holds at once. Read from the
    // file's headers; all 0 when the file is unreadable. With shrinkOnLoad, for a
    // converter that decodes JPEGs smaller (JpegShrinkOnLoad).
    static StepCosts estimateStepCosts(const QString& filePath, double scale,
                                       const QString& outputFormat, bool shrinkOnLoad = false);

    // Waits until the conversion may start holding its first step safely (see above). A
    // conversion whose largest step exceeds the whole budget is let in once nothing else
    // is, so such a file still gets its chance alone. Returns 0 without reserving when
    // stopRequested becomes non-zero.
    Ticket admit(const StepCosts& costs, const QAtomicInt& stopRequested);
    // Moves an admitted conversion on to a later step. Growing waits, as admission does,
    // until every admitted conversion could still finish with the growth granted; a
    // conversion alone may grow past the whole budget. Returns false when stopRequested
    // becomes non-zero; the conversion then keeps what it held and must still be released.
    bool advance(Ticket ticket, Step step, const QAtomicInt& stopRequested);
    void release(Ticket ticket);

    void setCapacity(qint64 capacityBytes);
    qint64 capacity() const;
    qint64 inUse() const;
    // Conversions waiting now for room to start or to grow.
    int waitingCount() const;

private:
    struct Holding
    {
        StepCosts costs;
        Step step = Step::Prepare;
        qint64 held() const { return costs.of(step); }
        qint64 claim() const { return costs.claimFrom(step); }
    };

    // Whether all could still finish with the candidate in the budget: a newcomer, or the
    // holding of ticket replacing at its next step. Call with m_mutex held.
    bool safeWith(const Holding& candidate, Ticket replacing = 0) const;
    // One slice of waiting for room, counted while it lasts. Call with m_mutex held.
    void waitForRoom();

    qint64 m_capacity;
    qint64 m_inUse = 0;
    Ticket m_lastTicket = 0;
    int m_waiting = 0;
    QHash<Ticket, Holding> m_holdings;
    mutable QMutex m_mutex;
    QWaitCondition m_released;
};
