#pragma once
class TVeskViewForm;

// The properties dialog of the document; true when OK changed author,
// copyright and description (the document is then marked modified).
bool EditDocumentProperties(TVeskViewForm& form);
