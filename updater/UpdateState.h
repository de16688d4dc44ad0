#pragma once

// The steps of one update. Completed and Failed are final; every other state counts as
// unfinished when the window is closed or the program is asked to exit.
enum class UpdateState {
    Idle = 0,
    Downloading = 1,
    DownloadFinished = 2,
    Extracting = 3,
    Restarting = 4,
    Completed = 5,
    Failed = 6,
};

inline bool isFinished(UpdateState state)
{
    return state == UpdateState::Completed || state == UpdateState::Failed;
}
