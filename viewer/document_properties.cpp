#include "viewer/document_properties.h"
#include "viewer/vesk_view_form.h"

bool EditDocumentProperties(TVeskViewForm&) { return false; }
