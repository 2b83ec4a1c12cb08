#pragma once
// The data another program offers in a drag, as the toolkit hands it to a
// drop handler: local files as a URL list.

#include <QHash>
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

/// Local files as the addresses a source sends, escaped as given (bytes
/// that are no text among them), one per line.
inline std::unique_ptr<QMimeData> uriListData(const QList<QByteArray> &addresses) {
    auto data = std::make_unique<QMimeData>();
    QByteArray list;
    for (const QByteArray &a : addresses)
        list += a + "\r\n";
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

/// Data of a drag source that counts how often each format is read from
/// it; the first `failing` reads bring nothing, as from a source slow to
/// answer.
class CountingMimeData : public QMimeData {
  public:
    int reads(const QString &format) const { return m_reads.value(format); }
    mutable int failing = 0;

  protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override {
        ++m_reads[format];
        if (failing > 0) {
            --failing;
            return {};
        }
        return QMimeData::retrieveData(format, type);
    }

  private:
    mutable QHash<QString, int> m_reads;
};

} // namespace kvtest
