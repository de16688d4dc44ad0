#pragma once

// The library parallelises its own loops with as many threads as its thread limit, one
// limit for the whole process. While a batch runs, the cores are divided among the
// conversions admitted to hold pixels (each at least one thread), not among the workers:
// workers waiting for pixel budget use no threads, and one admitted large photo may use
// every core. The division changes as conversions begin and end, and the library's
// default comes back when the last worker leaves.
//
// Some of the library's operations (its resize among them) size per-thread scratch
// buffers from the limit when they start and free them by the limit current when they
// end: a limit lowered meanwhile leaks the buffers above it, one raised frees past the
// end of the list. So the limit changes only while no such operation runs anywhere.
// Conversions announce themselves with beginConversion/endConversion and bracket those
// operations with SizedOperation; a change waits for the next quiet moment.
class MagickThreadShare
{
public:
    static void workerEntered();
    static void workerLeft();
    static void beginConversion();
    static void endConversion();
    // Threads the library may use per call right now.
    static int currentLimit();

    // Held around a library call that sizes per-thread buffers from the limit.
    class SizedOperation
    {
    public:
        SizedOperation();
        ~SizedOperation();
        SizedOperation(const SizedOperation&) = delete;
        SizedOperation& operator=(const SizedOperation&) = delete;
    };
};
