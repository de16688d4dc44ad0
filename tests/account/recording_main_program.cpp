// Stands in for the main program in the update end-to-end test. It notes its start as a
// line "<pid> <arguments...>" in "starts.log" of its working folder, then stays alive until
// a file "stop" appears there (or 120 s pass), so the updater can see it running.
#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

int main(int argc, char* argv[])
{
    {
        std::ofstream log("starts.log", std::ios::app);
        log << getpid();
        for (int i = 1; i < argc; ++i)
            log << ' ' << argv[i];
        log << '\n';
    }
    for (int tick = 0; tick < 1200; ++tick) {
        if (std::ifstream("stop").good())
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
