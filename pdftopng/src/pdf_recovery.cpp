#include "pdf_recovery.h"

#include <vector>

namespace
{
    bool showsFirstPage (fz_context* ctx, pdf_document* document)
    {
        int found = 0;
        fz_var (found);
        fz_try (ctx)
        {
            found = pdf_count_pages (ctx, document) > 0 && pdf_lookup_page_obj (ctx, document, 0) != nullptr;
        }
        fz_catch (ctx)
        {
            found = 0;
        }
        return found != 0;
    }

    bool isCatalog (fz_context* ctx, pdf_obj* object)
    {
        pdf_obj* type = pdf_dict_get (ctx, object, PDF_NAME (Type));
        // Some writers leave out the type; the page tree gives it away.
        return pdf_name_eq (ctx, type, PDF_NAME (Catalog))
               || (type == nullptr && pdf_is_dict (ctx, pdf_dict_get (ctx, object, PDF_NAME (Pages))));
    }

    // The objects that are pages or catalogs, by number, skipping those
    // that cannot be read.
    struct FoundObjects
    {
        std::vector<int> pages;
        int lastCatalog = 0;
    };

    FoundObjects scanObjects (fz_context* ctx, pdf_document* document)
    {
        FoundObjects found;
        const int count = pdf_xref_len (ctx, document);
        for (int number = 1; number < count; ++number)
        {
            int isPage = 0;
            int isCatalogObject = 0;
            pdf_obj* object = nullptr;
            fz_var (object);
            fz_var (isPage);
            fz_var (isCatalogObject);
            fz_try (ctx)
            {
                object = pdf_load_object (ctx, document, number);
                isPage = pdf_name_eq (ctx, pdf_dict_get (ctx, object, PDF_NAME (Type)), PDF_NAME (Page));
                isCatalogObject = ! isPage && isCatalog (ctx, object);
            }
            fz_always (ctx)
            {
                pdf_drop_obj (ctx, object);
            }
            fz_catch (ctx)
            {
                fz_rethrow_if (ctx, FZ_ERROR_MEMORY);
            }
            // Outside MuPDF's error handling, which a C++ exception must not cross.
            if (isPage)
                found.pages.push_back (number);
            else if (isCatalogObject)
                found.lastCatalog = number;
        }
        return found;
    }

    // The trailer's catalog where it is one, else the last one in the
    // file (the newest, where a file was updated), else a new one.
    pdf_obj* ensureCatalog (fz_context* ctx, pdf_document* document, int foundCatalog)
    {
        pdf_obj* trailer = pdf_trailer (ctx, document);
        pdf_obj* root = pdf_dict_get (ctx, trailer, PDF_NAME (Root));
        if (isCatalog (ctx, root))
            return root;
        if (foundCatalog != 0)
            pdf_dict_put_drop (ctx, trailer, PDF_NAME (Root), pdf_new_indirect (ctx, document, foundCatalog, 0));
        else
        {
            pdf_obj* catalog = pdf_add_new_dict (ctx, document, 2);
            pdf_dict_put (ctx, catalog, PDF_NAME (Type), PDF_NAME (Catalog));
            pdf_dict_put_drop (ctx, trailer, PDF_NAME (Root), catalog);
        }
        return pdf_dict_get (ctx, trailer, PDF_NAME (Root));
    }

    void replacePageTree (fz_context* ctx, pdf_document* document, pdf_obj* catalog, const std::vector<int>& pages)
    {
        pdf_obj* tree = pdf_add_new_dict (ctx, document, 3);
        fz_try (ctx)
        {
            pdf_dict_put (ctx, tree, PDF_NAME (Type), PDF_NAME (Pages));
            pdf_obj* kids = pdf_dict_put_array (ctx, tree, PDF_NAME (Kids), static_cast<int> (pages.size()));
            for (int number : pages)
                pdf_array_push_drop (ctx, kids, pdf_new_indirect (ctx, document, number, 0));
            pdf_dict_put_int (ctx, tree, PDF_NAME (Count), static_cast<int64_t> (pages.size()));
            // Each page keeps its /Parent, if it has one, for what it inherits.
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
    }
} // namespace

void pdf_recovery::findPages (fz_context* ctx, pdf_document* document)
{
    if (showsFirstPage (ctx, document))
        return;
    const FoundObjects found = scanObjects (ctx, document);
    pdf_obj* catalog = ensureCatalog (ctx, document, found.lastCatalog);
    if (! found.pages.empty() && ! showsFirstPage (ctx, document))
        replacePageTree (ctx, document, catalog, found.pages);
}
