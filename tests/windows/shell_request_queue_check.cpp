// Checks, under Wine, that the thread on which the program asks the shell for things keeps
// the windows made on it answering while it waits for the next request. A request makes a
// window there, as the shell does; then this thread sends that window a message, as other
// programs' broadcasts and the end of the session do. Prints "answered" and exits 0 when
// the window answered, "no answer" and exits 1 when it did not.

#include "../../platform/ShellRequestQueue.h"

#include <atomic>
#include <cstdio>
#include <windows.h>

int wmain()
{
    std::atomic<HWND> made { nullptr };
    ShellRequestQueue queue;

    queue.post (
        [&made]
        {
            made = CreateWindowExW (0, L"STATIC", L"the shell's window", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleW (nullptr), nullptr);
            return true;
        });

    for (int i = 0; i < 6000 && made == nullptr; ++i)
        Sleep (10);

    if (made == nullptr)
    {
        std::printf ("no window was made\n");
        return 2;
    }

    // Long enough for any loaded machine: a thread that does not dispatch never answers.
    DWORD_PTR result = 0;
    const auto answered = SendMessageTimeoutW (made, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result) != 0;
    std::printf (answered ? "answered\n" : "no answer\n");
    std::fflush (stdout);
    return answered ? 0 : 1;
}
