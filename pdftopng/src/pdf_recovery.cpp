#include "pdf_recovery.h"

#include "mupdf_context.h"
#include "page_tree.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>
#include <utility>

namespace
{
    bool isCatalog (fz_context* ctx, pdf_obj* object)
    {
        pdf_obj* type = pdf_dict_get (ctx, object, PDF_NAME (Type));
        // Some writers leave out the type; the page tree gives it away.
        return pdf_name_eq (ctx, type, PDF_NAME (Catalog))
               || (type == nullptr && pdf_is_dict (ctx, pdf_dict_get (ctx, object, PDF_NAME (Pages))));
    }

    // The objects that are pages, catalogs or the heads of page trees (a
    // /Type /Pages node without a parent node), by number, skipping those
    // that cannot be read.
    struct FoundObjects
    {
        std::vector<int> pages;
        std::vector<int> treeHeads;
        int lastCatalog = 0;
    };

    enum class ObjectKind
    {
        Other,
        Page,
        TreeHead,
        Catalog,
    };

    ObjectKind kindOf (fz_context* ctx, pdf_document* document, int number)
    {
        ObjectKind kind = ObjectKind::Other;
        try
        {
            callMupdf (ctx,
                       [&]
                       {
                           pdf_obj* object = pdf_load_object (ctx, document, number);
                           fz_try (ctx)
                           {
                               pdf_obj* type = pdf_dict_get (ctx, object, PDF_NAME (Type));
                               if (pdf_name_eq (ctx, type, PDF_NAME (Page)))
                                   kind = ObjectKind::Page;
                               else if (pdf_name_eq (ctx, type, PDF_NAME (Pages)))
                               {
                                   pdf_obj* parent = pdf_dict_get (ctx, object, PDF_NAME (Parent));
                                   if (! pdf_name_eq (ctx, pdf_dict_get (ctx, parent, PDF_NAME (Type)), PDF_NAME (Pages)))
                                       kind = ObjectKind::TreeHead;
                               }
                               else if (isCatalog (ctx, object))
                                   kind = ObjectKind::Catalog;
                           }
                           fz_always (ctx)
                           {
                               pdf_drop_obj (ctx, object);
                           }
                           fz_catch (ctx)
                           {
                               fz_rethrow (ctx);
                           }
                       });
        }
        catch (const MupdfError& error)
        {
            if (error.isOutOfMemory())
                throw;
        }
        return kind;
    }

    FoundObjects scanObjects (fz_context* ctx, pdf_document* document)
    {
        FoundObjects found;
        int count = 0;
        callMupdf (ctx, [&] { count = pdf_xref_len (ctx, document); });
        for (int number = 1; number < count; ++number)
            switch (kindOf (ctx, document, number))
            {
                case ObjectKind::Page:
                    found.pages.push_back (number);
                    break;
                case ObjectKind::TreeHead:
                    found.treeHeads.push_back (number);
                    break;
                case ObjectKind::Catalog:
                    found.lastCatalog = number;
                    break;
                case ObjectKind::Other:
                    break;
            }
        return found;
    }

    // The trailer's catalog, or none.
    pdf_obj* trailerCatalog (fz_context* ctx, pdf_document* document)
    {
        pdf_obj* catalog = nullptr;
        callMupdf (ctx,
                   [&]
                   {
                       pdf_obj* root = pdf_dict_get (ctx, pdf_trailer (ctx, document), PDF_NAME (Root));
                       if (isCatalog (ctx, root))
                           catalog = root;
                   });
        return catalog;
    }

    // The catalog found among the objects (the last one in the file: the
    // newest, where a file was updated), else a new one, named by the
    // trailer.
    pdf_obj* giveCatalog (fz_context* ctx, pdf_document* document, int foundCatalog)
    {
        pdf_obj* catalog = nullptr;
        callMupdf (ctx,
                   [&]
                   {
                       if (foundCatalog != 0)
                           pdf_dict_put_drop (ctx, pdf_trailer (ctx, document), PDF_NAME (Root),
                                              pdf_new_indirect (ctx, document, foundCatalog, 0));
                       else
                       {
                           // Adding an object opens a new section of the cross-reference
                           // table with a copy of the trailer: the trailer is taken after.
                           pdf_obj* created = pdf_add_new_dict (ctx, document, 2);
                           pdf_dict_put (ctx, created, PDF_NAME (Type), PDF_NAME (Catalog));
                           pdf_dict_put_drop (ctx, pdf_trailer (ctx, document), PDF_NAME (Root), created);
                       }
                       catalog = pdf_dict_get (ctx, pdf_trailer (ctx, document), PDF_NAME (Root));
                   });
        return catalog;
    }

    PageTreePages treeOf (fz_context* ctx, pdf_document* document, pdf_obj* catalog)
    {
        pdf_obj* root = nullptr;
        callMupdf (ctx, [&] { root = pdf_dict_get (ctx, catalog, PDF_NAME (Pages)); });
        return readPageTree (ctx, document, root);
    }

    // The tree headed by a node without a parent that holds the most
    // pages; of equals, the newest.
    PageTreePages largestHeadlessTree (fz_context* ctx, pdf_document* document, const std::vector<int>& heads)
    {
        PageTreePages largest;
        for (int number : heads)
        {
            ObjectHandle head (nullptr, { ctx });
            callMupdf (ctx, [&] { head.reset (pdf_new_indirect (ctx, document, number, 0)); });
            PageTreePages tree = readPageTree (ctx, document, head.get());
            if (tree.entries.size() >= largest.entries.size() && ! tree.entries.empty())
                largest = std::move (tree);
        }
        return largest;
    }

    PageTreePages inObjectOrder (fz_context* ctx, pdf_document* document, const std::vector<int>& pages)
    {
        PageTreePages tree;
        for (int number : pages)
        {
            ObjectHandle page (nullptr, { ctx });
            callMupdf (ctx, [&] { page.reset (pdf_new_indirect (ctx, document, number, 0)); });
            tree.entries.push_back ({ std::move (page), false });
        }
        tree.countsHold = false;
        return tree;
    }

    // Gives the catalog a page tree that lists the pages: those of a lost
    // node as nulls, which are never asked for. Each page keeps its
    // /Parent, if it has one, for what it inherits.
    void listPages (fz_context* ctx, pdf_document* document, pdf_obj* catalog, const PageTreePages& pages)
    {
        const int count = static_cast<int> (std::min (pages.entries.size(), static_cast<size_t> (INT_MAX)));
        callMupdf (ctx,
                   [&]
                   {
                       pdf_obj* tree = pdf_add_new_dict (ctx, document, 3);
                       fz_try (ctx)
                       {
                           pdf_dict_put (ctx, tree, PDF_NAME (Type), PDF_NAME (Pages));
                           pdf_obj* kids = pdf_dict_put_array (ctx, tree, PDF_NAME (Kids), count);
                           for (int index = 0; index < count; ++index)
                           {
                               pdf_obj* page = pages.entries[static_cast<size_t> (index)].object.get();
                               pdf_array_push (ctx, kids, page != nullptr ? page : PDF_NULL);
                           }
                           pdf_dict_put_int (ctx, tree, PDF_NAME (Count), count);
                           pdf_dict_put (ctx, catalog, PDF_NAME (Pages), tree);
                       }
                       fz_always (ctx)
                       {
                           pdf_drop_obj (ctx, tree);
                       }
                       fz_catch (ctx)
                       {
                           fz_rethrow (ctx);
                       }
                   });
    }

    // The kids that a page tree node lists before its damage, read from the
    // node's own bytes in the file: MuPDF cannot read a node whose /Kids
    // array is never closed, but the pages it names are intact. None where
    // the node is no object of the file or its bytes name no kids.
    std::vector<int> kidsInBytes (fz_context* ctx, pdf_document* document, pdf_obj* node)
    {
        constexpr size_t longestNode = 1 << 20;
        std::string text;
        callMupdf (ctx,
                   [&]
                   {
                       const int number = pdf_to_num (ctx, node);
                       if (number <= 0 || number >= pdf_xref_len (ctx, document))
                           return;
                       pdf_xref_entry* entry = pdf_get_xref_entry_no_null (ctx, document, number);
                       if (entry->type != 'n' || entry->ofs <= 0)
                           return;
                       fz_seek (ctx, document->file, entry->ofs, SEEK_SET);
                       text.resize (longestNode);
                       text.resize (fz_read (ctx, document->file, reinterpret_cast<unsigned char*> (&text[0]),
                                             longestNode));
                   });
        std::vector<int> kids;
        const size_t end = std::min (text.find ("endobj"), text.size());
        size_t at = text.find ("/Kids");
        if (at >= end)
            return kids;
        at += 5;
        const auto skipSpace = [&]
        {
            while (at < end && std::isspace (static_cast<unsigned char> (text[at])))
                ++at;
        };
        const auto number = [&] (long& value)
        {
            skipSpace();
            const size_t start = at;
            value = 0;
            while (at < end && std::isdigit (static_cast<unsigned char> (text[at])) && value < INT_MAX)
                value = value * 10 + (text[at++] - '0');
            return at > start && value < INT_MAX;
        };
        skipSpace();
        if (at >= end || text[at++] != '[')
            return kids;
        long object = 0;
        long generation = 0;
        while (number (object) && number (generation))
        {
            skipSpace();
            if (at >= end || text[at++] != 'R')
                break;
            kids.push_back (static_cast<int> (object));
        }
        return kids;
    }

    // A page tree node made of the kids that the catalog's lost node lists
    // in its bytes, in their order; nothing where it lists none.
    PageTreePages treeOfKidsInBytes (fz_context* ctx, pdf_document* document, pdf_obj* catalog)
    {
        pdf_obj* lost = nullptr;
        callMupdf (ctx, [&] { lost = pdf_dict_get (ctx, catalog, PDF_NAME (Pages)); });
        const std::vector<int> kids = kidsInBytes (ctx, document, lost);
        if (kids.empty())
            return {};
        ObjectHandle node (nullptr, { ctx });
        callMupdf (ctx,
                   [&]
                   {
                       node.reset (pdf_add_new_dict (ctx, document, 3));
                       pdf_dict_put (ctx, node.get(), PDF_NAME (Type), PDF_NAME (Pages));
                       pdf_obj* array =
                           pdf_dict_put_array (ctx, node.get(), PDF_NAME (Kids), static_cast<int> (kids.size()));
                       for (int kid : kids)
                           pdf_array_push_drop (ctx, array, pdf_new_indirect (ctx, document, kid, 0));
                       pdf_dict_put_int (ctx, node.get(), PDF_NAME (Count), static_cast<int64_t> (kids.size()));
                   });
        PageTreePages tree = readPageTree (ctx, document, node.get());
        // A page that holds its own media box and resources needs nothing of
        // the lost node; the others keep it as their parent, so that what they
        // inherit from it is said to be lost.
        for (const PageTreePages::Entry& entry : tree.entries)
            callMupdf (ctx,
                       [&]
                       {
                           pdf_obj* page = entry.object.get();
                           if (pdf_dict_get (ctx, page, PDF_NAME (MediaBox)) != nullptr
                               && pdf_dict_get (ctx, page, PDF_NAME (Resources)) != nullptr)
                               pdf_dict_put (ctx, page, PDF_NAME (Parent), node.get());
                       });
        return tree;
    }

    pdf_recovery::FoundPages found (const PageTreePages& pages, bool orderGuessed, bool documentChanged)
    {
        pdf_recovery::FoundPages result;
        result.count = static_cast<int> (std::min (pages.entries.size(), static_cast<size_t> (INT_MAX)));
        result.ofLostNode.reserve (static_cast<size_t> (result.count));
        for (int index = 0; index < result.count; ++index)
            result.ofLostNode.push_back (pages.entries[static_cast<size_t> (index)].ofLostNode);
        result.orderGuessed = orderGuessed;
        result.documentChanged = documentChanged;
        return result;
    }
} // namespace

pdf_recovery::FoundPages pdf_recovery::findPages (fz_context* ctx, pdf_document* document)
{
    pdf_obj* catalog = trailerCatalog (ctx, document);
    if (catalog != nullptr)
    {
        const PageTreePages tree = treeOf (ctx, document, catalog);
        if (! tree.entries.empty())
        {
            if (tree.countsHold)
                return found (tree, false, false); // as good files are
            listPages (ctx, document, catalog, tree);
            return found (tree, false, true);
        }
    }

    // The catalog's page tree node is lost: the kids it lists before its
    // damage keep their order.
    if (catalog != nullptr)
    {
        const PageTreePages kids = treeOfKidsInBytes (ctx, document, catalog);
        if (! kids.entries.empty())
        {
            listPages (ctx, document, catalog, kids);
            return found (kids, false, true);
        }
    }

    // The catalog, or its page tree, is lost.
    const FoundObjects objects = scanObjects (ctx, document);
    if (objects.pages.empty() && objects.treeHeads.empty())
        return {};
    if (catalog == nullptr)
    {
        catalog = giveCatalog (ctx, document, objects.lastCatalog);
        PageTreePages tree = treeOf (ctx, document, catalog);
        if (! tree.entries.empty())
        {
            if (! tree.countsHold)
                listPages (ctx, document, catalog, tree);
            return found (tree, false, true);
        }
    }
    const PageTreePages headless = largestHeadlessTree (ctx, document, objects.treeHeads);
    const bool noTree = headless.entries.empty();
    const PageTreePages pages = noTree ? inObjectOrder (ctx, document, objects.pages) : PageTreePages();
    const PageTreePages& chosen = noTree ? pages : headless;
    if (chosen.entries.empty())
        return {};
    listPages (ctx, document, catalog, chosen);
    return found (chosen, noTree, true);
}
