#pragma once
// The data another program offers in a drag, as the toolkit hands it to a
// drop handler: local files as a URL list.

#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace kvtest {

inline std::unique_ptr<QMimeData> filesData(const QStringList &paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

} // namespace kvtest
