#pragma once

// Loads Qt's own Chinese translations, so that the standard dialogs and buttons (file,
// font and colour dialogs, OK and Cancel) speak the host's language. Returns how many
// translation files were installed; none is found where the translations package is missing.
int installQtTranslations();
