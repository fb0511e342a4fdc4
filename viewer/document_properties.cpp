#include "viewer/document_properties.h"
#include "viewer/property_form.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

bool EditDocumentProperties(TVeskViewForm& form)
{
    TQnVeskFile& file = form.VeskFile();
    TfrmProperty dialog(&form);
    TDocumentPropertyValues values;
    values.author = file.author();
    values.copyright = file.copyright();
    values.version = file.version();
    values.generator = file.generator();
    values.dateModify = file.dateModify();
    values.timeModify = file.timeModify();
    values.description = file.description();
    dialog.setValues(values);
    // Any acceptance returns true and marks modified, even when nothing was edited; version,
    // generator and modification date and time are only shown.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    file.setAuthor(dialog.author());
    file.setCopyright(dialog.copyright());
    file.setDescription(dialog.description());
    form.SetModified();
    return true;
}
