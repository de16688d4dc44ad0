#pragma once

// The library parallelises its own loops with as many threads as there are cores.
// With several conversion workers that multiplies into oversubscription, so while
// workers run each gets an equal share of the cores, and the library's default comes
// back when the last one leaves.
//
// The library sizes per-thread scratch buffers from this limit when an operation starts
// and frees them by the limit current when it ends, so the limit may be lowered at any
// time but raised only while no conversion is inside the library. Conversions announce
// themselves with beginConversion/endConversion; a raise waits for a quiet moment.
class MagickThreadShare
{
public:
    static void workerEntered();
    static void workerLeft();
    static void beginConversion();
    static void endConversion();
    // Threads the library may use per call right now.
    static int currentLimit();
};
