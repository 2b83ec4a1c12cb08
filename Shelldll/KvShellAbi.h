#pragma once
// The binary contract between Korvane and its shell-link library KVSHELL1.
// Both deliverables compile this one header, so they agree on:
//  - the small COM of our own: the GUID layout, result codes, the vtable
//    shapes of the unknown, class-factory and dispatch interfaces, and the
//    exported entry points of an in-process server;
//  - the registration store, the file through which a server registers
//    itself and through which the program finds it again;
//  - the identifiers, enumerations and interface of the class dShellLink.
//
// Texts cross the interface as QString: both sides load the same QtCore.
// A server may be unloaded once it agrees to (DllCanUnloadNow), so it never
// hands out a QString that still points into its own read-only data.

#include "platform/FileRules.h"
#include "platform/SpecialFolderNames.h"
#include "platform/XdgDirs.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <optional>

namespace kvcom {

// ---------------------------------------------------------------- GUIDs

struct Guid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend bool operator==(const Guid &a, const Guid &b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};

/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
inline QString toString(const Guid &g) {
    const QUuid u(g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return u.toString(QUuid::WithBraces).toUpper();
}

/// The GUID written with or without braces, in any case; nothing when the
/// text is not one.
inline std::optional<Guid> parseGuid(const QString &text) {
    const QUuid u = QUuid::fromString(text.trimmed());
    if (u.isNull())
        return std::nullopt;
    Guid g{u.data1, u.data2, u.data3, {}};
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = u.data4[i];
    return g;
}

// The interfaces every object of our COM understands. Their values are the
// customary ones, so a reader who knows COM recognises them.
inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// --------------------------------------------------------- result codes

/// A COM result: negative is a failure, 0 and other positives succeed.
using HResult = int32_t;

constexpr bool succeeded(HResult hr) { return hr >= 0; }
constexpr bool failed(HResult hr) { return hr < 0; }

inline constexpr HResult S_Ok = 0;
inline constexpr HResult S_False = 1;
inline constexpr HResult E_NotImpl = int32_t(0x80004001);
inline constexpr HResult E_NoInterface = int32_t(0x80004002);
inline constexpr HResult E_Pointer = int32_t(0x80004003);
inline constexpr HResult E_Fail = int32_t(0x80004005);
inline constexpr HResult E_OutOfMemory = int32_t(0x8007000E);
inline constexpr HResult E_InvalidArg = int32_t(0x80070057);
/// The server library's file is missing or cannot be loaded.
inline constexpr HResult E_ModuleNotFound = int32_t(0x8007007E);
/// The library loaded but lacks an entry point of a server.
inline constexpr HResult E_ProcNotFound = int32_t(0x8007007F);
inline constexpr HResult Class_E_NoAggregation = int32_t(0x80040110);
inline constexpr HResult Class_E_ClassNotAvailable = int32_t(0x80040111);
/// No registration names a server for the class.
inline constexpr HResult RegDb_E_ClassNotReg = int32_t(0x80040154);
/// The server could not write its registration.
inline constexpr HResult SelfReg_E_Class = int32_t(0x80040201);
inline constexpr HResult Disp_E_UnknownName = int32_t(0x80020006);
inline constexpr HResult Disp_E_BadIndex = int32_t(0x8002000B);

// ----------------------------------------------------------- interfaces

/// Identity and lifetime of every object. An object lives while its count
/// is above zero; QueryInterface hands out a counted reference or null.
class Unknown {
  public:
    virtual HResult QueryInterface(const Guid &iid, void **object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

  protected:
    ~Unknown() = default;
};

/// Makes the objects of one class. LockServer keeps the server loaded
/// without an object alive.
class ClassFactory : public Unknown {
  public:
    virtual HResult CreateInstance(Unknown *outer, const Guid &iid, void **object) = 0;
    virtual HResult LockServer(int32_t lock) = 0;

  protected:
    ~ClassFactory() = default;
};

/// The slots of late binding. Our objects publish no type information and
/// are called through their vtables; the slots are there so the methods of
/// a dual interface keep their places after them.
class Dispatch : public Unknown {
  public:
    virtual HResult GetTypeInfoCount(uint32_t *count) = 0;
    virtual HResult GetTypeInfo(uint32_t index, uint32_t locale, void **typeInfo) = 0;
    virtual HResult GetIDsOfNames(const Guid &iid, const char16_t *const *names, uint32_t count,
                                  uint32_t locale, int32_t *dispIds) = 0;
    virtual HResult Invoke(int32_t dispId, const Guid &iid, uint32_t locale, uint16_t flags, void *params,
                           void *result, void *exceptionInfo, uint32_t *argumentError) = 0;

  protected:
    ~Dispatch() = default;
};

// ----------------------------------------- entry points of a server

// Every in-process server exports these four C functions.
using DllRegisterServerFn = HResult (*)();
using DllUnregisterServerFn = HResult (*)();
using DllGetClassObjectFn = HResult (*)(const Guid *clsid, const Guid *iid, void **object);
/// S_Ok when the library may be unloaded (no object alive, no lock), else S_False.
using DllCanUnloadNowFn = HResult (*)();

// --------------------------------------------------- registration store
//
// One small text file per user, the config home's korvane/servers.conf
// (platform/XdgDirs.h), written by the servers themselves when
// they register:
//
//   [{CLSID}]
//   ProgID=KVShell.dShellLink
//   InprocServer=/absolute/path/libKVSHELL1.so
//   TypeLib={LIBID}
//   TypeLibVersion=1.0
//   Interface={IID}
//
// One section per class. Lines of sections we do not understand are kept as
// they stand when a server rewrites the file.
//
// The store is read by the readers' rule (platform/FileRules.h): only a
// regular file of at most StoreReadLimit bytes, never a pipe or device
// standing at its name. A store that is there and cannot be read is taken
// as empty by the lookup, and is never replaced by a registration, which
// fails instead and tells it on standard error, once a run for each store.
// (The program registers the library at every start, so that is where a
// run hears of it; the lookups that follow stay silent.)

struct ClassRegistration {
    Guid Clsid{};
    QString ProgId;
    QString InprocServer;
    QString TypeLib;
    QString TypeLibVersion;
    QString Interface;
};

/// The folder of the store: the config home's "korvane" (see
/// platform/XdgDirs.h for the config home and the home without $HOME).
inline QString registrationFolder() { return platform::xdg::configHome() + QLatin1String("/korvane"); }

inline QString registrationStorePath() { return registrationFolder() + QLatin1String("/servers.conf"); }

/// The most the store may hold: a few lines for each class of a few
/// servers fill a few hundred bytes; a file near this size is no store.
inline constexpr qint64 StoreReadLimit = qint64(1) << 20;

namespace detail {

struct StoreSection {
    QString header; // the "[...]" line; empty for lines before any section
    QStringList lines;

    friend bool operator==(const StoreSection &, const StoreSection &) = default;
};

/// The sections of a store's text: first the lines before any section
/// (header empty), then one per "[...]" line. Blank lines are dropped;
/// other lines are kept as they stand, without the line ends ("\n", and
/// any "\r" before it) and without a byte-order mark at their start (an
/// editor's, at the start of the file or of a part pasted in).
inline QList<StoreSection> parseStore(const QByteArray &bytes) {
    QList<StoreSection> sections{StoreSection{}};
    const QString text = QString::fromUtf8(bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        while (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            sections.append(StoreSection{t, {}});
        else if (!t.isEmpty())
            sections.last().lines.append(line);
    }
    return sections;
}

/// The store's text for `sections`, as parseStore reads it back.
inline QByteArray storeText(const QList<StoreSection> &sections) {
    QByteArray out;
    for (const StoreSection &s : sections) {
        if (s.header.isEmpty() && s.lines.isEmpty())
            continue;
        if (!s.header.isEmpty())
            out += s.header.toUtf8() + '\n';
        for (const QString &l : s.lines)
            out += l.toUtf8() + '\n';
    }
    return out;
}

/// The store's sections, an empty store when there is none; nothing when
/// a store is there and cannot be read, with `why` saying why.
inline std::optional<QList<StoreSection>> readStore(platform::fs::ReadFailure *why = nullptr) {
    platform::fs::ReadFailure failure;
    const std::optional<QByteArray> bytes =
        platform::fs::readRegularFile(registrationStorePath(), StoreReadLimit, &failure);
    if (bytes)
        return parseStore(*bytes);
    if (failure.missing())
        return QList<StoreSection>{StoreSection{}};
    if (why)
        *why = failure;
    return std::nullopt;
}

/// Tells on standard error that the store at `path` was left unread, once
/// a run for each store (of the library or of the program that holds this
/// copy of the header).
inline void tellUnreadStore(const QString &path, const platform::fs::ReadFailure &why) {
    platform::fs::tellSkippedOnce(path, why.text());
}

/// The store's sections for a registration to change; nothing, told, when
/// a store is there and cannot be read: it is never replaced.
inline std::optional<QList<StoreSection>> readStoreToChange() {
    platform::fs::ReadFailure why;
    std::optional<QList<StoreSection>> sections = readStore(&why);
    if (!sections)
        tellUnreadStore(registrationStorePath(), why);
    return sections;
}

inline bool sameClass(const StoreSection &s, const Guid &clsid) {
    if (s.header.size() < 2)
        return false;
    const auto g = parseGuid(s.header.mid(1, s.header.size() - 2));
    return g && *g == clsid;
}

inline bool writeStore(const QList<StoreSection> &sections) {
    const QByteArray out = storeText(sections);
    // Every start registers the library again: a store that already says
    // the same is left alone, which spares the start a synced rewrite.
    if (platform::fs::readRegularFile(registrationStorePath(), StoreReadLimit) == out)
        return true;
    if (!QDir().mkpath(registrationFolder()))
        return false;
    // A rename over the old store: a failed write never leaves it half
    // done; through a link to its file (the user's own config home), never
    // over a pipe or device.
    return platform::fs::saveFile(registrationStorePath(), out);
}

inline bool isOneLine(const QString &v) {
    return !v.contains(QLatin1Char('\n')) && !v.contains(QLatin1Char('\r'));
}

} // namespace detail

/// The registration of `clsid`, or nothing when the store has none (or
/// cannot be read).
inline std::optional<ClassRegistration> findRegistration(const Guid &clsid) {
    for (const detail::StoreSection &s : detail::readStore().value_or(QList<detail::StoreSection>{})) {
        if (!detail::sameClass(s, clsid))
            continue;
        ClassRegistration r;
        r.Clsid = clsid;
        for (const QString &line : s.lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = line.left(eq).trimmed();
            const QString value = line.mid(eq + 1).trimmed();
            if (key == QLatin1String("ProgID"))
                r.ProgId = value;
            else if (key == QLatin1String("InprocServer"))
                r.InprocServer = value;
            else if (key == QLatin1String("TypeLib"))
                r.TypeLib = value;
            else if (key == QLatin1String("TypeLibVersion"))
                r.TypeLibVersion = value;
            else if (key == QLatin1String("Interface"))
                r.Interface = value;
        }
        return r;
    }
    return std::nullopt;
}

/// Adds or replaces the section of `r.Clsid`. False when a value would not
/// fit on one line, or the store cannot be read or written.
inline bool writeRegistration(const ClassRegistration &r) {
    for (const QString *v : {&r.ProgId, &r.InprocServer, &r.TypeLib, &r.TypeLibVersion, &r.Interface})
        if (!detail::isOneLine(*v))
            return false;
    detail::StoreSection mine{QLatin1Char('[') + toString(r.Clsid) + QLatin1Char(']'), {}};
    mine.lines << QLatin1String("ProgID=") + r.ProgId << QLatin1String("InprocServer=") + r.InprocServer
               << QLatin1String("TypeLib=") + r.TypeLib << QLatin1String("TypeLibVersion=") + r.TypeLibVersion
               << QLatin1String("Interface=") + r.Interface;
    std::optional<QList<detail::StoreSection>> sections = detail::readStoreToChange();
    if (!sections)
        return false;
    bool replaced = false;
    for (detail::StoreSection &s : *sections) {
        if (detail::sameClass(s, r.Clsid)) {
            s = mine;
            replaced = true;
        }
    }
    if (!replaced)
        sections->append(mine);
    return detail::writeStore(*sections);
}

/// Removes the section of `clsid`; true also when there was none. False
/// when the store cannot be read or written.
inline bool removeRegistration(const Guid &clsid) {
    std::optional<QList<detail::StoreSection>> sections = detail::readStoreToChange();
    if (!sections)
        return false;
    const qsizetype before = sections->size();
    sections->removeIf([&](const detail::StoreSection &s) { return detail::sameClass(s, clsid); });
    return sections->size() == before || detail::writeStore(*sections);
}

} // namespace kvcom

// ===================================================== the class dShellLink

namespace KVShell {

using kvcom::Guid;
using kvcom::HResult;

/// The library's file in the program folder.
inline constexpr char LibraryFileName[] = "libKVSHELL1.so";
inline constexpr char ProgId[] = "KVShell.dShellLink";
inline constexpr char TypeLibVersion[] = "1.0";

inline constexpr Guid LIBID_KVShell{
    0x80d40a2b, 0xfa4d, 0x4fa7, {0xa7, 0xd3, 0x5c, 0x85, 0xfe, 0x48, 0x5b, 0xb4}};
inline constexpr Guid CLSID_dShellLink{
    0xd5447332, 0xb191, 0x4b87, {0x93, 0x6f, 0xd7, 0x00, 0xdf, 0x1d, 0x1d, 0xd7}};
inline constexpr Guid IID__dShellLink{
    0xe860c3a9, 0x819b, 0x4799, {0x86, 0x79, 0xf8, 0xcc, 0x71, 0x3d, 0x19, 0x25}};
inline constexpr Guid GUID_STGM{0x450daf8b, 0x9156, 0x4346, {0xa4, 0xce, 0x88, 0x13, 0x90, 0xf2, 0x6b, 0xbb}};
inline constexpr Guid GUID_SHELLFOLDERS{
    0xe105fcd7, 0xe498, 0x448f, {0xba, 0xa2, 0xfa, 0x2b, 0x49, 0x0d, 0x2d, 0x1b}};
inline constexpr Guid GUID_SHOWCMDFLAGS{
    0x66f27799, 0xfe76, 0x426e, {0xa3, 0x27, 0xeb, 0x24, 0x41, 0xb6, 0xae, 0xe9}};

/// Storage modes, published for clients.
enum STGM : int32_t {
    STGM_DIRECT = 0x00000000,
    STGM_TRANSACTED = 0x00010000,
    STGM_SIMPLE = 0x08000000,
    STGM_READ = 0x00000000,
    STGM_WRITE = 0x00000001,
    STGM_READWRITE = 0x00000002,
    STGM_SHARE_DENY_NONE = 0x00000040,
    STGM_SHARE_DENY_READ = 0x00000030,
    STGM_SHARE_DENY_WRITE = 0x00000020,
    STGM_SHARE_EXCLUSIVE = 0x00000010,
    STGM_PRIORITY = 0x00040000,
    STGM_DELETEONRELEASE = 0x04000000,
    STGM_CREATE = 0x00001000,
    STGM_CONVERT = 0x00020000,
    STGM_FAILIFTHERE = 0x00000000,
    STGM_NOSCRATCH = 0x00100000,
};

/// Special-folder numbers: platform::csidl (platform/SpecialFolderNames.h),
/// the table the program and both shell libraries share.

/// Show commands a client may hand to CreateShellLink. SHOWNORMAL is 5,
/// "show as it was", not 1; the program itself passes 1, a normal window.
enum SHOWCMDFLAGS : int32_t {
    SHOWNORMAL = 5,
    SHOWMAXIMIZE = 3,
    SHOWMINIMIZE = 7,
};

/// Dispatch identifiers of the four methods.
inline constexpr int32_t DISPID_GetSystemFolderPath = 0x60030000;
inline constexpr int32_t DISPID_CreateShellLink = 0x60030001;
inline constexpr int32_t DISPID_GetShellLinkInfo = 0x60030002;
inline constexpr int32_t DISPID_ShellLinkToObject = 0x60030003;

/// Method results, handed back through `result`.
inline constexpr int32_t Success = -1;
inline constexpr int32_t Failure = 0;

/// The default interface of dShellLink: after the unknown and dispatch
/// slots, its four methods in this order. Each answers E_Pointer when a
/// pointer argument is null (the call itself failed); otherwise it answers
/// S_Ok and puts -1 (success) or 0 (failure) into `result`. Texts marked
/// in/out may be written; a method that fails leaves them as they were.
class _dShellLink : public kvcom::Dispatch {
  public:
    /// The path of special folder `Id` into `sfPath`, when it has one.
    /// `hwnd` (an owner window) is accepted and not needed here.
    virtual HResult GetSystemFolderPath(int32_t hwnd, int16_t Id, QString *sfPath, int32_t *result) = 0;

    /// Writes a link at `LnkFile` to `ExeFile`; empty WorkDir, ExeArgs and
    /// IconFile are left out; ShowCmd is stored as given.
    virtual HResult CreateShellLink(QString *LnkFile, QString *ExeFile, QString *WorkDir, QString *ExeArgs,
                                    QString *IconFile, int32_t *IconIdx, SHOWCMDFLAGS *ShowCmd,
                                    int32_t *result) = 0;

    /// Reads the link at `LnkFile`: its whole texts, not cut at any length.
    virtual HResult GetShellLinkInfo(QString *LnkFile, QString *ExeFile, QString *WorkDir, QString *ExeArgs,
                                     QString *IconFile, int32_t *IconIdx, int32_t *ShowCmd,
                                     int32_t *result) = 0;

    /// Writes a link at `LnkFile` to a virtual folder, named by its location
    /// ("trash:///", "computer:///"), which is handed over by value.
    virtual HResult ShellLinkToObject(QString *LnkFile, QString pidl, int32_t *ShowCmd, int32_t *result) = 0;

  protected:
    ~_dShellLink() = default;
};

} // namespace KVShell
