#pragma once

#include <QByteArray>

// The page with its fixed words in the program's language (a JSON object in its script).
QByteArray phonePage();
