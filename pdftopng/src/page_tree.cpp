#include "page_tree.h"

#include "mupdf_context.h"

#include <algorithm>
#include <unordered_set>

namespace
{
    enum class Kind
    {
        Page,
        Node,
        NodeWithoutKids, // its pages are lost with their list
        Lost,            // missing, unreadable, or something else than a page
    };

    struct Kid
    {
        Kind kind = Kind::Lost;
        pdf_obj* node = nullptr; // resolved, for a node
        pdf_obj* kids = nullptr; // resolved array, for a node
        int count = 0;           // what a node says it holds
        bool countIsNumber = false;
    };

    bool isNodeUnchecked (fz_context* ctx, pdf_obj* dict)
    {
        pdf_obj* type = pdf_dict_get (ctx, dict, PDF_NAME (Type));
        if (type != nullptr)
            return pdf_name_eq (ctx, type, PDF_NAME (Pages)) != 0;
        return pdf_dict_get (ctx, dict, PDF_NAME (Kids)) != nullptr
               && pdf_dict_get (ctx, dict, PDF_NAME (MediaBox)) == nullptr;
    }

    // What a kid is, as MuPDF's lookup takes it (untyped: a node if it has
    // kids and no media box, else a page), except that a typed object that
    // is neither a page nor a node is no page.
    Kid classify (fz_context* ctx, pdf_obj* object)
    {
        Kid kid;
        try
        {
            callMupdf (ctx,
                       [&]
                       {
                           pdf_obj* dict = pdf_resolve_indirect_chain (ctx, object);
                           if (! pdf_is_dict (ctx, dict))
                               return;
                           pdf_obj* type = pdf_dict_get (ctx, dict, PDF_NAME (Type));
                           if (isNodeUnchecked (ctx, dict))
                           {
                               kid.node = dict;
                               kid.kids = pdf_resolve_indirect_chain (ctx, pdf_dict_get (ctx, dict, PDF_NAME (Kids)));
                               pdf_obj* count = pdf_resolve_indirect_chain (ctx, pdf_dict_get (ctx, dict, PDF_NAME (Count)));
                               kid.countIsNumber = pdf_is_number (ctx, count) != 0;
                               kid.count = pdf_to_int (ctx, count);
                               kid.kind = pdf_is_array (ctx, kid.kids) ? Kind::Node : Kind::NodeWithoutKids;
                           }
                           else if (type == nullptr || pdf_name_eq (ctx, type, PDF_NAME (Page)))
                               kid.kind = Kind::Page;
                       });
        }
        catch (const MupdfError& error)
        {
            if (error.isOutOfMemory())
                throw;
            kid = Kid();
        }
        return kid;
    }

    // A node being read: its kids one by one, and what was found below it.
    struct Frame
    {
        Kid node;
        int nextKid = 0;
        int kidCount = 0;
        long long found = 0;              // pages below it, the lost ones' shares included
        std::vector<size_t> lostEntries;  // entries standing for lost kids, share still to give
        bool kidsTakenAsPages = false;    // see TreeReader::kidsCanBeTakenAsPages
    };

    // Counts and kinds of the entries as they are found; a lost kid's entry
    // stands for `pages` pages once its parent is read.
    struct PendingEntry
    {
        ObjectHandle object;
        bool lostNode = false; // a node whose kids are lost, rather than a lost page
        long long pages = 1;
    };

    // The most nodes on the way from the root to a page that MuPDF's own
    // lookup is left to walk. Deeper, MuPDF 1.21 loses the first nodes it
    // noted on the way (and may take one met later for a loop), and 1.25
    // reads the whole tree recursively, as deep as it goes: such a tree's
    // pages are listed for it. Real files' trees are a few nodes deep.
    constexpr size_t deepestTreeLeftToMupdf = 8;

    class TreeReader
    {
    public:
        TreeReader (fz_context* context, pdf_document* document)
            : ctx (context)
            , shareBudget (pdf_xref_len (context, document))
        {
        }

        PageTreePages read (pdf_obj* root)
        {
            const Kid rootKid = classify (ctx, root);
            if (rootKid.kind == Kind::Page)
            {
                // A catalog whose page tree is a single page.
                add (root, false);
                countsHold = false;
            }
            else if (rootKid.kind == Kind::Node)
                walk (root, rootKid);
            return flatten();
        }

    private:
        void walk (pdf_obj* rootObject, const Kid& root)
        {
            visited.insert (root.node);
            visitedNumbers.insert (pdf_to_num (ctx, rootObject));
            frames.push_back (startFrame (root));
            while (! frames.empty())
            {
                Frame& frame = frames.back();
                if (frame.nextKid == frame.kidCount)
                {
                    finish (frame);
                    continue;
                }
                pdf_obj* object = pdf_array_get (ctx, frame.node.kids, frame.nextKid++);
                if (frame.kidsTakenAsPages)
                {
                    add (object, false);
                    ++frame.found;
                    continue;
                }
                const Kid kid = classify (ctx, object);
                switch (kid.kind)
                {
                    case Kind::Page:
                        add (object, false);
                        ++frame.found;
                        break;
                    case Kind::Node:
                        // A node met again (a loop, or one listed twice) adds nothing.
                        if (visited.insert (kid.node).second)
                        {
                            visitedNumbers.insert (pdf_to_num (ctx, object));
                            frames.push_back (startFrame (kid));
                            if (frames.size() > deepestTreeLeftToMupdf)
                                countsHold = false;
                        }
                        else
                            countsHold = false;
                        break;
                    case Kind::NodeWithoutKids:
                    case Kind::Lost:
                        frame.lostEntries.push_back (entries.size());
                        add (object, kid.kind == Kind::NodeWithoutKids);
                        entries.back().pages = 0;
                        countsHold = false;
                        break;
                }
            }
        }

        Frame startFrame (const Kid& node)
        {
            Frame frame;
            frame.node = node;
            frame.kidCount = pdf_array_len (ctx, node.kids);
            frame.kidsTakenAsPages = kidsCanBeTakenAsPages (frame);
            return frame;
        }

        // A node that counts as many pages as it has kids, none of them a
        // node met on the way, lists its pages (nearly every file's tree
        // ends so): its kids are taken as they are, without reading them,
        // which would cost as much as reading the pages. Were one of them a
        // node, its count would lead MuPDF's lookup, which the node's own
        // count bounds.
        bool kidsCanBeTakenAsPages (const Frame& frame) const
        {
            if (! frame.node.countIsNumber || frame.node.count != frame.kidCount)
                return false;
            for (int index = 0; index < frame.kidCount; ++index)
            {
                pdf_obj* kid = pdf_array_get (ctx, frame.node.kids, index);
                if (! pdf_is_indirect (ctx, kid) || visitedNumbers.count (pdf_to_num (ctx, kid)) != 0)
                    return false;
            }
            return true;
        }

        // Gives the lost kids their pages: a single one gets what the node
        // counts beyond its other kids (never more than the file has
        // objects, since each page is one); where several are lost, how
        // their pages were shared is unknown, and each stands for one.
        void finish (Frame& frame)
        {
            const long long unaccounted = frame.node.countIsNumber ? frame.node.count - frame.found : 0;
            for (size_t index : frame.lostEntries)
            {
                long long pages = frame.lostEntries.size() == 1 ? std::max (unaccounted, 1LL) : 1;
                pages = std::max (1LL, std::min (pages, shareBudget));
                shareBudget -= std::min (shareBudget, pages);
                entries[index].pages = pages;
                frame.found += pages;
            }
            if (! frame.node.countIsNumber || frame.node.count != frame.found)
                countsHold = false;
            const long long found = frame.found;
            frames.pop_back();
            if (! frames.empty())
                frames.back().found += found;
        }

        void add (pdf_obj* object, bool lostNode)
        {
            entries.push_back ({ ObjectHandle (pdf_keep_obj (ctx, object), { ctx }), lostNode, 1 });
        }

        PageTreePages flatten()
        {
            PageTreePages pages;
            pages.countsHold = countsHold;
            for (PendingEntry& entry : entries)
            {
                // A lost kid standing for one page is left to MuPDF, which
                // draws a lost page empty; the pages of a lost node cannot be.
                if (entry.pages == 1 && ! entry.lostNode)
                {
                    pages.entries.push_back ({ std::move (entry.object), false });
                    continue;
                }
                for (long long page = 0; page < entry.pages; ++page)
                    pages.entries.push_back ({ ObjectHandle (nullptr, { ctx }), true });
            }
            return pages;
        }

        fz_context* ctx;
        long long shareBudget;
        std::vector<Frame> frames;
        std::vector<PendingEntry> entries;
        std::unordered_set<pdf_obj*> visited;
        std::unordered_set<int> visitedNumbers;
        bool countsHold = true;
    };
} // namespace

bool isPageTreeNode (fz_context* ctx, pdf_obj* object)
{
    return classify (ctx, object).node != nullptr;
}

PageTreePages readPageTree (fz_context* ctx, pdf_document* document, pdf_obj* root)
{
    return TreeReader (ctx, document).read (root);
}
