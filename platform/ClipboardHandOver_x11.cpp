// The framework declares its X11 types (XWindowSystem, X11Symbols) only when this is set
// before its header is included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClipboardHandOver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <thread>
#include <vector>

namespace juce
{
    // The framework's hidden message window: it owns PRIMARY and CLIPBOARD once the program
    // has copied, and it is the window the clipboard manager talks to. It is defined in the
    // framework's juce_linux_XWindowSystem.cpp and declared in no public header; this file is
    // the only place in the program that depends on it.
    extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace
{
    using juce::X11Symbols;

    struct SelectionAtoms
    {
        explicit SelectionAtoms (::Display* display)
            : clipboard (intern (display, "CLIPBOARD"))
            , clipboardManager (intern (display, "CLIPBOARD_MANAGER"))
            , saveTargets (intern (display, "SAVE_TARGETS"))
            , targets (intern (display, "TARGETS"))
            , multiple (intern (display, "MULTIPLE"))
            , atomPair (intern (display, "ATOM_PAIR"))
            , utf8String (intern (display, "UTF8_STRING"))
            , text (intern (display, "TEXT"))
        {
        }

        static Atom intern (::Display* display, const char* name)
        {
            return X11Symbols::getInstance()->xInternAtom (display, name, False);
        }

        const Atom clipboard, clipboardManager, saveTargets, targets, multiple, atomPair, utf8String, text;
    };

    /** Answers other programs' requests for the clipboard text while the program is
        handing it over; the framework's own answers know neither MULTIPLE nor TEXT,
        and the manager asks with them. */
    class ClipboardTextServer final
    {
    public:
        ClipboardTextServer (::Display* displayToUse, const SelectionAtoms& atomsToUse, const juce::String& text)
            : display (displayToUse)
            , atoms (atomsToUse)
            , utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8())
            , latin1 (toLatin1 (text))
        {
        }

        void answer (const XSelectionRequestEvent& request) const
        {
            // Requestors older than ICCCM 2 give no property: the target names it then.
            const auto property = request.property != None ? request.property : request.target;
            const auto served =
                (request.selection == atoms.clipboard || request.selection == XA_PRIMARY)
                && (request.target == atoms.multiple ? convertEach (request.requestor, property)
                                                     : convert (request.requestor, request.target, property));

            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.property = served ? property : None;
            reply.xselection.time = request.time;
            X11Symbols::getInstance()->xSendEvent (display, request.requestor, False, NoEventMask, &reply);
        }

    private:
        static std::string toLatin1 (const juce::String& text)
        {
            std::string bytes;
            for (auto character : text)
                bytes.push_back (character < 256 ? static_cast<char> (character) : '?');
            return bytes;
        }

        bool convert (::Window requestor, Atom target, Atom property) const
        {
            if (target == atoms.targets)
            {
                const Atom offered[] = { atoms.targets, atoms.multiple, atoms.utf8String, atoms.text, XA_STRING };
                put (requestor, property, XA_ATOM, 32, offered, (int)std::size (offered));
                return true;
            }
            if (target == atoms.utf8String || target == atoms.text)
            {
                put (requestor, property, atoms.utf8String, 8, utf8.data(), (int)utf8.size());
                return true;
            }
            if (target == XA_STRING)
            {
                put (requestor, property, XA_STRING, 8, latin1.data(), (int)latin1.size());
                return true;
            }
            return false;
        }

        /** MULTIPLE: the property holds (target, property) pairs; each is converted on its
            own, and a refused one gets None as its target in the list written back. */
        bool convertEach (::Window requestor, Atom property) const
        {
            std::vector<Atom> pairs;
            {
                juce::XWindowSystemUtilities::GetXProperty list (display, requestor, property, 0, 0x100000, false,
                                                                 AnyPropertyType);
                if (! list.success || list.actualFormat != 32)
                    return false;
                const auto* items = reinterpret_cast<const unsigned long*> (list.data);
                pairs.assign (items, items + list.numItems - list.numItems % 2);
            }

            for (size_t i = 0; i < pairs.size(); i += 2)
            {
                const auto pairProperty = pairs[i + 1] != None ? pairs[i + 1] : pairs[i];
                if (pairs[i] == atoms.multiple || ! convert (requestor, pairs[i], pairProperty))
                    pairs[i] = None;
            }

            put (requestor, property, atoms.atomPair, 32, pairs.data(), (int)pairs.size());
            return true;
        }

        void put (::Window requestor, Atom property, Atom type, int format, const void* data, int count) const
        {
            X11Symbols::getInstance()->xChangeProperty (display, requestor, property, type, format, PropModeReplace,
                                                        static_cast<const unsigned char*> (data), count);
        }

        ::Display* const display;
        const SelectionAtoms& atoms;
        const std::string utf8, latin1;
    };

    bool ownsClipboard (::Display* display, ::Window window, const SelectionAtoms& atoms)
    {
        return X11Symbols::getInstance()->xGetSelectionOwner (display, atoms.clipboard) == window;
    }

    bool clipboardManagerRuns (::Display* display, const SelectionAtoms& atoms)
    {
        return X11Symbols::getInstance()->xGetSelectionOwner (display, atoms.clipboardManager) != None;
    }
} // namespace

void ClipboardHandOver::handToClipboardManager (int timeoutMs)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = juce::juce_messageWindowHandle;
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0)
        return;

    auto* display = windowSystem->getDisplay();
    auto* x = X11Symbols::getInstance();
    const SelectionAtoms atoms (display);
    const ClipboardTextServer server (display, atoms, windowSystem->getLocalClipboardContent());

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (! ownsClipboard (display, window, atoms) || ! clipboardManagerRuns (display, atoms))
            return;

        // The property names the targets worth keeping.
        const Atom worthKeeping[] = { atoms.utf8String, XA_STRING };
        x->xChangeProperty (display, window, atoms.saveTargets, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*> (worthKeeping), (int)std::size (worthKeeping));
        x->xConvertSelection (display, atoms.clipboardManager, atoms.saveTargets, atoms.saveTargets, window,
                              CurrentTime);
        x->xFlush (display);
    }

    // The manager fetches the text with requests of its own and then answers ours; any
    // answer, even a refusal, means it is done. One that never answers costs the limit.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XEvent event;
            while (x->xCheckTypedWindowEvent (display, window, SelectionRequest, &event))
                server.answer (event.xselectionrequest);
            x->xFlush (display);

            while (x->xCheckTypedWindowEvent (display, window, SelectionNotify, &event))
                if (event.xselection.selection == atoms.clipboardManager
                    && event.xselection.target == atoms.saveTargets)
                    return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}
