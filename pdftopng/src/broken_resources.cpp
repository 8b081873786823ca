/*
 * Test-loads the images, shadings and Type 3 fonts that a page's resources reach, and takes those
 * that fail out of their dictionaries until they are put back. The constructor runs a search over
 * the nested resources that only collects failures, then a second pass records and deletes them.
 * The record holds a reference to each dictionary, name and object, so putBack can undo the
 * removals before release drops the references. The MuPDF calls that may raise an error run inside
 * callMupdf, which turns it into a MupdfError.
 */
#include "broken_resources.h"

#include "mupdf_context.h"

#include <set>

namespace
{
    // Deeper than any real PDF nests forms in forms; MuPDF stops drawing
    // them sooner.
    constexpr int deepestResources = 64;

    using Loader = void (*) (fz_context* ctx, pdf_document* document, pdf_obj* resources, pdf_obj* object);

    void loadImage (fz_context* ctx, pdf_document* document, pdf_obj*, pdf_obj* object)
    {
        fz_drop_image (ctx, pdf_load_image (ctx, document, object));
    }

    // A shading pattern too: MuPDF loads its shading from the pattern.
    void loadShading (fz_context* ctx, pdf_document* document, pdf_obj*, pdf_obj* object)
    {
        fz_drop_shade (ctx, pdf_load_shading (ctx, document, object));
    }

    // A Type 3 font's glyphs are drawn as it loads.
    void loadFont (fz_context* ctx, pdf_document* document, pdf_obj* resources, pdf_obj* object)
    {
        pdf_drop_font (ctx, pdf_load_font (ctx, document, resources, object));
    }

    // Whether MuPDF loads the object as the page would; a memory error is
    // the conversion's, not the object's, and goes on.
    bool loads (fz_context* ctx, Loader load, pdf_document* document, pdf_obj* resources, pdf_obj* object)
    {
        // Changed only in the catch block, after which no jump back can happen, so it needs no
        // fz_var.
        bool loaded = true;
        fz_try (ctx)
        {
            load (ctx, document, resources, object);
        }
        fz_catch (ctx)
        {
            if (mupdf_versions::caughtOutOfMemory (ctx))
                fz_rethrow (ctx);
            loaded = false;
        }
        return loaded;
    }

    // Walks the resources that a page reaches, and notes each name whose
    // object cannot be loaded. Each dictionary is walked once: resources
    // may be shared, or loop.
    class Search
    {
    public:
        Search (fz_context* ctx, pdf_document* pdf, std::vector<BrokenResources::Entry>& broken)
            : context (ctx)
            , document (pdf)
            , found (broken)
        {
        }

        void walk (pdf_obj* resources, int depth)
        {
            // The page's own resources are depth 0 and a form's are 1, so depth 64 is still walked
            // and 65 is not. A missing Resources entry also ends here, since null is not a
            // dictionary.
            if (depth > deepestResources || ! firstVisit (resources))
                return;
            forEach (resources, PDF_NAME (XObject),
                     [&] (pdf_obj* names, pdf_obj* name, pdf_obj* object)
                     {
                         pdf_obj* subtype = pdf_dict_get (context, object, PDF_NAME (Subtype));
                         if (pdf_name_eq (context, subtype, PDF_NAME (Image)))
                             check (loadImage, resources, names, name, object);
                         else if (pdf_name_eq (context, subtype, PDF_NAME (Form)))
                             walk (pdf_dict_get (context, object, PDF_NAME (Resources)), depth + 1);
                     });
            forEach (resources, PDF_NAME (Shading),
                     [&] (pdf_obj* names, pdf_obj* name, pdf_obj* object)
                     { check (loadShading, resources, names, name, object); });
            forEach (resources, PDF_NAME (Pattern),
                     [&] (pdf_obj* names, pdf_obj* name, pdf_obj* object)
                     {
                         // Type 2 is a shading pattern, which is loaded itself; a tiling pattern
                         // is drawn from its own resources, so those are walked instead.
                         if (pdf_dict_get_int (context, object, PDF_NAME (PatternType)) == 2)
                             check (loadShading, resources, names, name, object);
                         else
                             walk (pdf_dict_get (context, object, PDF_NAME (Resources)), depth + 1);
                     });
            forEach (resources, PDF_NAME (ExtGState),
                     [&] (pdf_obj*, pdf_obj*, pdf_obj* state)
                     {
                         // A state without a soft mask, or with the name None for one, gives null
                         // at each further step, and the walk then returns at once.
                         pdf_obj* mask =
                             pdf_dict_get (context, pdf_dict_get (context, state, PDF_NAME (SMask)), PDF_NAME (G));
                         walk (pdf_dict_get (context, mask, PDF_NAME (Resources)), depth + 1);
                     });
            forEach (
                resources, PDF_NAME (Font),
                [&] (pdf_obj* names, pdf_obj* name, pdf_obj* font)
                {
                    // Fonts of other types are neither walked nor test-loaded.
                    if (! pdf_name_eq (context, pdf_dict_get (context, font, PDF_NAME (Subtype)), PDF_NAME (Type3)))
                        return;
                    walk (pdf_dict_get (context, font, PDF_NAME (Resources)), depth + 1);
                    check (loadFont, resources, names, name, font);
                });
        }

    private:
        bool firstVisit (pdf_obj* dictionary)
        {
            // Resolved first, so that two references to one object give the same pointer and count
            // as one visit.
            pdf_obj* resolved = pdf_resolve_indirect (context, dictionary);
            return pdf_is_dict (context, resolved) && visited.insert (resolved).second;
        }

        // Calls visit for each entry of one kind of resource. A missing kind has length 0 and
        // gives no calls. The count is read once, so visit must not add or delete entries of this
        // dictionary; check therefore only notes what fails.
        template <typename Visit>
        void forEach (pdf_obj* resources, pdf_obj* kind, Visit visit)
        {
            pdf_obj* names = pdf_dict_get (context, resources, kind);
            const int count = pdf_dict_len (context, names);
            for (int i = 0; i < count; ++i)
                visit (names, pdf_dict_get_key (context, names, i), pdf_dict_get_val (context, names, i));
        }

        void check (Loader load, pdf_obj* resources, pdf_obj* names, pdf_obj* name, pdf_obj* object)
        {
            if (! loads (context, load, document, resources, object))
                found.push_back ({ names, name, object });
        }

        fz_context* context;
        pdf_document* document;
        std::vector<BrokenResources::Entry>& found;
        // Resolved dictionaries already walked, compared by pointer; the set holds no references
        // of its own.
        std::set<pdf_obj*> visited;
    };
} // namespace

BrokenResources::BrokenResources (fz_context* ctx, pdf_document* document, pdf_obj* pageResources)
    : context (ctx)
{
    // Pointers borrowed from the document; references are taken only when an entry moves to
    // removed.
    std::vector<Entry> broken;
    // Made here: MuPDF's errors unwind past what the call holds without destroying it.
    Search search (ctx, document, broken);
    try
    {
        callMupdf (ctx,
                   [&]
                   {
                       search.walk (pageResources, 0);
                       for (const Entry& entry : broken)
                       {
                           // Recorded before the deletion, because deleting drops the dictionary's
                           // own references to the name and object, and because an error in
                           // between must leave an entry that putBack can restore. Putting back a
                           // name that was not yet deleted just sets the same object again.
                           removed.push_back ({ pdf_keep_obj (ctx, entry.dictionary), pdf_keep_obj (ctx, entry.name),
                                                pdf_keep_obj (ctx, entry.object) });
                           pdf_dict_del (ctx, entry.dictionary, entry.name);
                       }
                   });
    }
    catch (const MupdfError&)
    {
        putBack();
        throw;
    }
}

// An error must not leave a destructor, so if putting back fails the references are still dropped.
BrokenResources::~BrokenResources()
{
    try
    {
        putBack();
    }
    catch (const MupdfError&)
    {
        release();
    }
}

// Release is reached only when every entry went back. After an error the entries stay recorded, so
// the destructor tries again; after success the list is empty and a second call changes nothing.
void BrokenResources::putBack()
{
    callMupdf (context,
               [&]
               {
                   for (auto entry = removed.rbegin(); entry != removed.rend(); ++entry)
                       pdf_dict_put (context, entry->dictionary, entry->name, entry->object);
               });
    release();
}

void BrokenResources::release()
{
    for (const Entry& entry : removed)
    {
        pdf_drop_obj (context, entry.dictionary);
        pdf_drop_obj (context, entry.name);
        pdf_drop_obj (context, entry.object);
    }
    removed.clear();
}
