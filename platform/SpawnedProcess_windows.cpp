#include "SpawnedProcess.h"
#include "WindowsCommandLine.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>

// The child runs without a console window and without a shell; a crashed child
// reports its exception code as a non-zero exit code.
struct SpawnedProcess::Native
{
    PROCESS_INFORMATION process {};
    HANDLE input = nullptr;  // the write end of the child's standard input
    HANDLE output = nullptr; // the read end of its standard output and error
    bool killed = false;

    ~Native()
    {
        for (auto handle : { process.hThread, process.hProcess, input, output })
            if (handle != nullptr)
                CloseHandle (handle);
    }

    void closeInput()
    {
        if (input != nullptr)
            CloseHandle (std::exchange (input, nullptr));
    }
};

namespace
{
    // A pipe whose one end, the child's, is inherited.
    bool makePipe (HANDLE& readEnd, HANDLE& writeEnd, bool childReads)
    {
        SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };

        if (! CreatePipe (&readEnd, &writeEnd, &inheritable, 0))
            return false;

        SetHandleInformation (childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0);
        return true;
    }

    // Starts the child so that the system refuses it any process of its own, where
    // the system knows the rule (Windows 10 1709 and later); elsewhere false, and
    // nothing started.
    bool createWithoutDescendants (std::wstring& commandLine, DWORD flags, const STARTUPINFOW& startup,
                                   PROCESS_INFORMATION& process)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList (nullptr, 1, 0, &size);
        std::vector<char> storage (size);
        const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (storage.data());
        if (size == 0 || ! InitializeProcThreadAttributeList (attributes, 1, 0, &size))
            return false;
        DWORD policy = PROCESS_CREATION_CHILD_PROCESS_RESTRICTED;
        STARTUPINFOEXW extended {};
        extended.StartupInfo = startup;
        extended.StartupInfo.cb = sizeof (extended);
        extended.lpAttributeList = attributes;
        const bool started = UpdateProcThreadAttribute (attributes, 0, PROC_THREAD_ATTRIBUTE_CHILD_PROCESS_POLICY,
                                                        &policy, sizeof (policy), nullptr, nullptr)
                             && CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                                flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                                &extended.StartupInfo, &process);
        DeleteProcThreadAttributeList (attributes);
        return started;
    }
} // namespace

SpawnedProcess::SpawnedProcess() = default;

SpawnedProcess::~SpawnedProcess()
{
    // A child still running goes on by itself; a thread keeps its output drained, so
    // that it never blocks on a full pipe, until it ends.
    if (poll() == State::running)
    {
        native->closeInput();
        std::thread ([running = std::move (native)]
                     {
                         char buffer[4096];
                         DWORD count = 0;
                         while (ReadFile (running->output, buffer, sizeof buffer, &count, nullptr))
                         {
                         }
                     })
            .detach();
    }
}

bool SpawnedProcess::start (const juce::StringArray& arguments, Streams streams, Descendants descendants)
{
    jassert (state != State::running);

    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    auto child = std::make_unique<Native>();
    HANDLE childInput = nullptr, childOutput = nullptr;

    if (streams == Streams::piped)
    {
        if (! makePipe (childInput, child->input, true))
            return false;

        if (! makePipe (child->output, childOutput, false))
        {
            CloseHandle (childInput);
            return false;
        }
    }
    else
    {
        // The programs a launcher starts keep nothing of this process.
        SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        childInput = CreateFileW (L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr);

        if (childInput == INVALID_HANDLE_VALUE)
            return false;

        if (! DuplicateHandle (GetCurrentProcess(), childInput, GetCurrentProcess(), &childOutput, 0, TRUE,
                               DUPLICATE_SAME_ACCESS))
        {
            CloseHandle (childInput);
            return false;
        }
    }

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childOutput;

    auto commandLine = makeWindowsCommandLine (arguments);
    std::wstring writableCommandLine (commandLine.toWideCharPointer());

    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
    const auto started = (descendants == Descendants::forbidden
                          && createWithoutDescendants (writableCommandLine, flags, startup, child->process))
                         || CreateProcessW (nullptr, writableCommandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                            nullptr, &startup, &child->process);
    CloseHandle (childInput);
    CloseHandle (childOutput);

    if (! started)
    {
        child->process = {};
        state = State::notStarted;
        return false;
    }

    native = std::move (child);
    state = State::running;
    exitCode = 0;
    return true;
}

void SpawnedProcess::restoreDefaultChildSignal() {}

SpawnedProcess::State SpawnedProcess::poll()
{
    if (state == State::running && WaitForSingleObject (native->process.hProcess, 0) == WAIT_OBJECT_0)
    {
        DWORD code = 0;
        GetExitCodeProcess (native->process.hProcess, &code);
        exitCode = static_cast<int> (code);
        state = native->killed ? State::endedBySignal : State::exited;
    }

    return state;
}

void SpawnedProcess::askToStop()
{
    // A console program started without a console gets no Ctrl-C from us: the end of
    // its standard input is the polite request.
    if (poll() == State::running)
        native->closeInput();
}

void SpawnedProcess::kill()
{
    if (poll() == State::running)
    {
        native->killed = true;
        TerminateProcess (native->process.hProcess, 1);
    }
}

std::string SpawnedProcess::readOutput()
{
    std::string text;

    if (native == nullptr || native->output == nullptr)
        return text;

    for (;;)
    {
        DWORD available = 0;

        if (! PeekNamedPipe (native->output, nullptr, 0, nullptr, &available, nullptr) || available == 0)
            break;

        char buffer[4096];
        DWORD count = 0;

        if (! ReadFile (native->output, buffer, juce::jmin (available, (DWORD) sizeof buffer), &count, nullptr)
            || count == 0)
            break;

        text.append (buffer, count);
    }

    return text;
}
