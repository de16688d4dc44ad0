// Stands in for the main program in the updater tests: it only stays alive for a while
// (60 s, or the seconds given), so a test can see it in the process list and end it.
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[])
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
