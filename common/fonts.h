#pragma once

// Settings files name Windows font faces (宋体, 黑体, 楷体 …). Maps them onto the CJK
// faces installed here so Chinese text renders in a matching style, not in boxes.
void installFontSubstitutions();
