#pragma once
// Net Search's and About's controls were placed for a small font.

#include <QFont>

namespace kvnetsearch {

/// The font of the window and its controls: the desktop's font at the
/// size the layout's twips were measured for, so that the eleven printed
/// lines of About's System page and Net Search's labels fit their places.
inline QFont FormFont(QFont base) {
    base.setPointSizeF(8.25);
    return base;
}

} // namespace kvnetsearch
