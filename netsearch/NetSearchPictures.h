#pragma once
// The pictures of the Net Search and About windows, drawn rather than
// shipped: they are simple, and drawing keeps them sharp at any size.

#include <QIcon>
#include <QPixmap>

namespace kvnetsearch {

/// A globe under a magnifying glass, `sizePx` square: Net Search's icon.
QPixmap GlobePixmap(int sizePx);
QIcon NetSearchIcon();
/// The Find button's 72 x 18 picture: the globe beside the word Find.
QPixmap FindPicture();
/// The Clear All button's 72 x 18 picture: a black X beside "Clear All".
QPixmap ClearPicture();
/// The program's name as a title picture, 241 x 48.
QPixmap TitlePicture();

} // namespace kvnetsearch
