// replace.cpp: files replaced whole. A new text is written to a temporary
// file made beside its final name (created exclusively, under a hidden
// unique name), flushed to the disk and then renamed over that name, so
// that a reader, a crash or a kill never meets a half-written file under a
// final name. A backup is a second name given to the current file (a hard
// link renamed over the old backup), or, where the file system has no such
// links, a flushed copy renamed the same way.
//
// The temporary files of the process are removed when it ends, by a fatal
// error or by an interrupting signal; each is locked from its creation until
// it has its final name, so that one left by a killed run is known as such
// and removed by the next run that writes the same name, and one that a
// living run still writes or renames is never taken for it. Their names are numbered, and a run takes the first
// free number: the next run meets a file left over under the same name
// without listing the folder, which may hold thousands of files.
#include "narv.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace narv {

// ---- the temporary files of the process ----

// Their paths, for the clean-up by a signal: an array of C strings (null for
// a free place), changed only while the interrupting signals are held, so
// that a handler always meets a whole array and whole paths. It grows with
// the number of files a run writes at once (a group of outputs).
static char **pending_path;
static size_t pending_places;                  // places allocated
static volatile sig_atomic_t pending_top;      // places [0, top) may be in use
// Free places below top. Never destroyed: files are still removed at exit,
// by the destructors of other files' objects, after this file's own.
static std::vector<int> &pending_free = *new std::vector<int>;

static void remove_pending()
{
    for (int k = 0; k < pending_top; k++)
        if (pending_path[k])
            ::unlink(pending_path[k]);
}

// Once per process: the clean-up at exit and on the interrupting signals
// (through the program's one handler, which also gives a terminal back;
// a signal the caller ignores stays ignored), and a cap on file sizes made a
// failed write (EFBIG) instead of a silent end.
static void setup_cleanup()
{
    static bool done;
    if (done)
        return;
    done = true;
    std::atexit(remove_pending);
    std::at_quick_exit(remove_pending);
    grx_on_fatal_signal(remove_pending);
    std::signal(SIGXFSZ, SIG_IGN);
}

// The list is changed and searched by one thread at a time (a group writes
// its files on several).
static std::mutex &pending_lock = *new std::mutex;

// True when name is one of the temporary files of this process.
static bool is_pending(const std::string &name)
{
    std::lock_guard<std::mutex> hold(pending_lock);
    for (int k = 0; k < pending_top; k++)
        if (pending_path[k] && name == pending_path[k])
            return true;
    return false;
}

// Enters path in the list (the caller holds the signals); its place, or -1
// when there is no memory for it (the file is then only removed by the run).
static int add_pending(const std::string &path)
{
    char *copy = ::strdup(path.c_str());
    if (!copy)
        return -1;
    std::lock_guard<std::mutex> hold(pending_lock);
    int k;
    if (!pending_free.empty()) {
        k = pending_free.back();
        pending_free.pop_back();
    } else {
        if (size_t(pending_top) == pending_places) {
            size_t places = pending_places ? 2 * pending_places : 8;
            char **grown = static_cast<char **>(std::calloc(places, sizeof *grown));
            if (!grown) {
                std::free(copy);
                return -1;
            }
            if (pending_places)
                std::memcpy(grown, pending_path, pending_places * sizeof *grown);
            char **old = pending_path;
            pending_path = grown;
            pending_places = places;
            std::free(old);
        }
        k = pending_top;
        pending_top = k + 1;
    }
    pending_path[k] = copy;
    return k;
}

// The interrupting signals put off (RAII) while a temporary file of a group
// is made and entered in the list, without setting the signal mask: a
// signal that comes meanwhile is taken at the end of it, its file listed.
struct signals_deferred {
    signals_deferred() { grx_defer_signals(); }
    ~signals_deferred() { grx_deliver_signals(); }
    signals_deferred(const signals_deferred &) = delete;
    signals_deferred &operator=(const signals_deferred &) = delete;
};

// Takes the place k out of the list (its file renamed or removed).
static void drop_pending(int k)
{
    if (k < 0)
        return;
    // A signal taken on another thread meanwhile waits.
    grx_defer_signals();
    std::unique_lock<std::mutex> hold(pending_lock);
    char *path = pending_path[k];
    pending_path[k] = nullptr; // before the memory goes: a signal meets null
    std::free(path);
    pending_free.push_back(k);
    hold.unlock();
    grx_deliver_signals();
}

// ---- names ----

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static std::string base_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden prefix of the temporary names of path: "." and its name (cut
// where a longer one would pass the system's limit on a name), then ".".
static std::string temp_prefix(const std::string &path)
{
    std::string base = base_of(path);
    if (base.size() > 200)
        base.resize(200);
    return folder_of(path) + "." + base + ".";
}

constexpr int TEMP_SLOTS = 100; // temporary names of one file (runs at the same time)

// The temporary name number k of path: its hidden prefix, "~" and k.
static std::string temp_name(const std::string &path, int k)
{
    return temp_prefix(path) + "~" + std::to_string(k);
}

static std::string display(const std::string &folder)
{
    return folder.empty() ? std::string(".") : folder;
}

// ---- folders read at once ----

// The ways a file made without a name (O_TMPFILE) may be given one: none (no
// such files there), through its descriptor (AT_EMPTY_PATH, which older
// systems allow only to a privileged user), or through /proc.
enum { UNNAMED_NONE, UNNAMED_EMPTY_PATH, UNNAMED_PROC };

// What one reading of a folder found: each name with its type (DT_REG ...)
// and inode. A group of many files looks its names up here instead of
// looking at each name alone.
struct folder_names {
    struct entry {
        unsigned char type;
        ino_t ino;
    };
    dev_t dev = 0;
    bool read = false; // false when the folder could not be read: each name is looked at alone
    // How a file made there without a name is given one (UNNAMED_...), as
    // tried by the group that read the folder.
    int unnamed = UNNAMED_NONE;
    // Closing a file there reports nothing: the file system does nothing
    // at a close that could fail (its flush is fsync's).
    bool quiet_close = false;

    // The names one after the other in one block, found through a table of
    // their places (open addressing): a folder of many thousand names is
    // taken in with a few allocations, not one or two for each name.
    struct item {
        size_t at;  // of the name in text
        size_t length;
        entry e;
    };
    std::string text;
    std::vector<item> items;
    std::vector<uint32_t> table; // 1 + an index in items, 0 for a free place; a power of two long

    static size_t hash(std::string_view name) { return std::hash<std::string_view>()(name); }
    void clear()
    {
        text.clear();
        items.clear();
        table.clear();
    }
    void add(std::string_view name, entry e)
    {
        items.push_back({text.size(), name.size(), e});
        text.append(name);
    }
    // Makes the table once every name is added.
    void index()
    {
        size_t size = 16;
        while (size < 2 * items.size())
            size *= 2;
        table.assign(size, 0);
        for (size_t k = 0; k < items.size(); k++) {
            size_t at = hash(std::string_view(text).substr(items[k].at, items[k].length)) & (size - 1);
            while (table[at] != 0)
                at = (at + 1) & (size - 1);
            table[at] = uint32_t(k + 1);
        }
    }
    const entry *find(std::string_view name) const
    {
        if (table.empty())
            return nullptr;
        const size_t mask = table.size() - 1;
        for (size_t at = hash(name) & mask; table[at] != 0; at = (at + 1) & mask) {
            const item &it = items[table[at] - 1];
            if (it.length == name.size() && std::memcmp(text.data() + it.at, name.data(), name.size()) == 0)
                return &it.e;
        }
        return nullptr;
    }
};

static void read_folder(const std::string &folder, folder_names &names)
{
    names.clear();
    names.read = false;
    DIR *dir = ::opendir(display(folder).c_str());
    if (!dir)
        return;
    struct stat st;
    if (::fstat(::dirfd(dir), &st) == 0) {
        names.dev = st.st_dev;
        errno = 0;
        while (struct dirent *e = ::readdir(dir))
            names.add(e->d_name, {e->d_type, e->d_ino});
        names.read = errno == 0 && names.items.size() < UINT32_MAX;
        if (names.read)
            names.index();
        else
            names.clear();
    }
    ::closedir(dir);
}

// The file systems where a close reports nothing: they do nothing at a
// close that could fail (no flush of their own), and a failed write has
// already been said by the write or the flush.
static bool close_is_quiet(const struct statfs &fs)
{
    switch (static_cast<unsigned long>(fs.f_type)) {
    case TMPFS_MAGIC:
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// "/proc/self/fd/N" for the descriptor fd.
static void proc_fd_path(char (&path)[40], int fd)
{
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
}

// Whether and how a file made without a name in folder can be given one
// there, and whether a close there reports nothing: a file is made so and
// linked to "folder/.", which is refused as a name taken (EEXIST) once the
// file itself is accepted, so that no name is made; the file goes with
// its descriptor.
static void try_unnamed(const std::string &folder, folder_names &names)
{
    const std::string dir = display(folder);
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct statfs fs;
    names.quiet_close = ::fstatfs(fd, &fs) == 0 && close_is_quiet(fs);
    const std::string dot = dir + (dir.back() == '/' ? "." : "/.");
    if (::linkat(fd, "", AT_FDCWD, dot.c_str(), AT_EMPTY_PATH) != 0 && errno == EEXIST) {
        names.unnamed = UNNAMED_EMPTY_PATH;
    } else {
        char proc[40];
        proc_fd_path(proc, fd);
        if (::linkat(AT_FDCWD, proc, AT_FDCWD, dot.c_str(), AT_SYMLINK_FOLLOW) != 0 && errno == EEXIST)
            names.unnamed = UNNAMED_PROC;
    }
    ::close(fd);
}

// The folders of a group's files, each as read at the group's first file there.
struct group_folders {
    std::unordered_map<std::string, folder_names> by_folder;
};

// From this many files of a group in one folder on, the folder is read once
// (a few system calls for its entries) rather than each name looked at.
constexpr size_t MANY_IN_A_FOLDER = 4;

// ---- stale temporary files ----

static bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file a backup is made of, held open while its link is made: a link of
// it under a temporary name is a second name of the file the caller holds
// locked, which no other run can be making (the caller's lock would stop it)
// and which a lock taken here could never get. It is known by the file held
// open, never by a number seen earlier: a file removed since may have given
// its number to a new file of another run.
struct own_files {
    int fd = -1;
    struct stat st = {};
    own_files() {}
    explicit own_files(const std::string &path)
    {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::fstat(fd, &st) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    // A file the caller holds open already (not closed here).
    own_files(int held, const struct stat &held_st) : fd(held), st(held_st), borrowed(true) {}
    ~own_files()
    {
        if (fd >= 0 && !borrowed)
            ::close(fd);
    }
    own_files(const own_files &) = delete;
    own_files &operator=(const own_files &) = delete;
    bool has(const struct stat &a) const { return fd >= 0 && same_file(a, st); }
    bool borrowed = false;
};

// Makes the temporary name free when what it holds is a regular file that no
// living run holds (a run locks its temporary file from its creation to its
// rename) or a second name of the file own holds open. A temporary file of
// this process is never touched. True when the name is free.
static bool clear_stale(const std::string &name, const own_files &own)
{
    if (is_pending(name))
        return false;
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat a, b;
    bool cleared = false;
    if (::fstat(fd, &a) == 0 && S_ISREG(a.st_mode) && (own.has(a) || ::flock(fd, LOCK_EX | LOCK_NB) == 0) &&
        ::lstat(name.c_str(), &b) == 0 && same_file(a, b))
        cleared = ::unlink(name.c_str()) == 0 || errno == ENOENT;
    ::close(fd);
    return cleared;
}

// The numbers after the one taken, up to the first free one: files left there
// by runs killed while others ran are removed as well. With the folder's
// names read, nothing is looked at when the next number was free there.
static void clear_after(const std::string &path, int taken, const own_files &own,
                        const folder_names *names = nullptr)
{
    if (names && taken + 1 < TEMP_SLOTS && !names->find(base_of(temp_name(path, taken + 1))))
        return;
    struct stat st;
    for (int k = taken + 1; k < TEMP_SLOTS; k++) {
        std::string name = temp_name(path, k);
        if (::lstat(name.c_str(), &st) != 0)
            return;
        clear_stale(name, own);
    }
}

// After the temporary name number k was found taken: the same number again
// when it has just been made free (a few times at most, against runs that
// take it in between), else the next number.
static void next_slot(int &k, int &again, bool freed)
{
    if (freed && again++ < 3)
        return;
    k++;
    again = 0;
}

// ---- new files ----

int sync_folder(const std::string &path)
{
    // A folder this user may not read cannot be flushed by it, and some file
    // systems flush no folders (EINVAL): nothing is known to have failed.
    // The last folder flushed stays open: a run flushes the same folder
    // again (after a backup's name, then after the new file's).
    static std::string last;
    static int last_fd = -1;
    const std::string folder = display(folder_of(path));
    if (last_fd < 0 || folder != last) {
        if (last_fd >= 0)
            ::close(last_fd);
        last_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        last = folder;
        if (last_fd < 0)
            return 0;
    }
    return ::fsync(last_fd) == 0 || errno == EINVAL ? 0 : errno;
}

std::string folder_sync_problem(const std::string &path, int err)
{
    return "Problem in flushing the folder " + display(folder_of(path)) + " to the disk (" + std::strerror(err) + ")";
}

// The messages of a failed write and of a failed rename of f.
static std::string write_problem(const std::string &path, int err)
{
    return "Problem in writing file " + path + " (" + std::strerror(err) + ")";
}

static std::string rename_problem(const new_file &f, const std::string &tmp, int err)
{
    if (err == ESTALE)
        return "Problem in changing name from " + tmp + " to " + f.path +
               " (another program has removed or replaced " + tmp + ")";
    return "Problem in changing name from " + tmp + " to " + f.path + " (" + std::strerror(err) + ")";
}

// What a failed flush of the folder after path's rename says: the new text
// is there, but not yet safe.
static std::string name_not_safe(const std::string &path, int err)
{
    return folder_sync_problem(path, err) + "; " + path +
           " holds the new text, but a crash of the system may still bring back the old one";
}

// Renames f's temporary file to its final name, its lock still held: 0, or
// the error number (the temporary file then still listed for removal).
// ESTALE when the temporary name no longer holds the file written (removed
// by another program): that name is then left alone. seen: a reading of the
// folder made after the file was written showed it under that name, and it
// is not looked at again.
static int give_name(new_file &f, bool seen = false)
{
    struct stat st;
    if (!seen && (::lstat(f.tmp.c_str(), &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino)) {
        drop_pending(f.pending);
        f.pending = -1;
        f.tmp.clear();
        return ESTALE;
    }
    if (::rename(f.tmp.c_str(), f.path.c_str()) != 0)
        return errno;
    drop_pending(f.pending);
    f.pending = -1;
    f.tmp.clear();
    return 0;
}

[[noreturn]] static void new_file_fatal(new_file &f, const std::string &message)
{
    new_file_abandon(f);
    erreur_fatale(message + f.unchanged);
}

// What stands in the way of writing the regular file st of path, or "": a
// write-protected file is one whose owner has taken away his own right to
// write it, and means to keep it as it is; any other refusal is the system's.
// A file of this user that he may write is not asked about when owner_trusted:
// the owner's right is its bits (an access list does not change it); the
// one refusal left, a read-only file system, stops the temporary file too,
// whose failure then asks again.
static std::string write_refusal(const std::string &path, const struct stat &st, bool owner_trusted = false)
{
    if ((st.st_mode & S_IWUSR) == 0)
        return std::string(std::strerror(EACCES)) + ": the file is write-protected";
    if (owner_trusted) {
        static const uid_t own_uid = ::geteuid();
        if (st.st_uid == own_uid)
            return "";
    }
    if (::access(path.c_str(), W_OK) != 0)
        return std::strerror(errno);
    return "";
}

// The refusal of path for the reason why, in *message; -1.
static int refused(std::string *message, const std::string &path, const std::string &unchanged,
                   const std::string &why)
{
    *message = "Problem in opening file " + path + " for writing (" + why + ")" + unchanged;
    return -1;
}

// What a failure says of path, there (a file of that name) or not.
static std::string unchanged_of(const std::string &path, bool there)
{
    return there ? "; " + path + " is left unchanged" : "; " + path + " has not been written";
}

// new_file_try, what a failure says of path given in *said, or, when said is
// null, taken from the look at path made here (as unchanged_text would say
// it), with note after it. names: the folder's entries as read by a group,
// which tell whether path is there and what it is (a regular file is still
// looked at, for its permission bits and owner), and which temporary names
// were taken.
static int open_new_file(new_file &f, const std::string &path, const std::string *said, const std::string &note,
                         std::string *message, const folder_names *names = nullptr,
                         const struct stat *seen = nullptr, bool hold_earlier = false)
{
    setup_cleanup();
    f.path = path;
    f.tmp.clear();
    f.fd = -1;
    f.synced = false;
    f.unnamed = UNNAMED_NONE;
    mode_t mode = 0666; // a new file: what the umask lets through
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    struct stat st;
    bool there;
    const folder_names::entry *entry = names ? names->find(base_of(path)) : nullptr;
    if (seen) {
        there = true;
        st = *seen;
    } else if (names && !entry) {
        there = false;
    } else if (entry && entry->type != DT_REG && entry->type != DT_UNKNOWN) {
        there = true;
        st.st_mode = DTTOIF(entry->type);
    } else if (hold_earlier) {
        f.earlier_fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (f.earlier_fd >= 0)
            there = ::fstat(f.earlier_fd, &st) == 0 || ::lstat(path.c_str(), &st) == 0;
        else
            there = errno != ENOENT && ::lstat(path.c_str(), &st) == 0;
    } else {
        there = ::lstat(path.c_str(), &st) == 0;
    }
    const std::string unchanged = (said ? *said : unchanged_of(path, there)) + note;
    f.unchanged = unchanged;
    // A new output in a folder the group has read, where no temporary file
    // of it is left over either (that one is cleared the usual way): made
    // without a name, which it gets only once whole and flushed.
    if (!there && names && names->unnamed != UNNAMED_NONE && !names->find(base_of(temp_name(path, 0)))) {
        int fd = ::open(display(folder_of(path)).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            f.fd = fd;
            f.unnamed = names->unnamed;
            return 0;
        }
        // Else made the usual way, which says what stands in the way.
    }
    bool regular = false;
    if (there) {
        if (S_ISDIR(st.st_mode))
            return refused(message, path, unchanged, std::strerror(EISDIR));
        if (S_ISREG(st.st_mode)) {
            regular = true;
            std::string why = write_refusal(path, st, names != nullptr);
            if (!why.empty())
                return refused(message, path, unchanged, why);
            mode = st.st_mode & 0777;
            uid = st.st_uid;
            gid = st.st_gid;
        }
        // A link (or a FIFO, a device) is replaced by the new file, never
        // written through.
    }
    // No temporary name of path is ever a second name of a file of this
    // run: only what no living run holds is cleared.
    const own_files own;
    // Made with its final bits where the umask gives them (most often: an
    // earlier output made so, or none: a new file's are the umask's), else
    // with those of them that the umask lets through, and set after. What
    // the umask let through is seen in the file's status, not by reading
    // the umask (two system calls).
    int k = 0;
    struct stat made = {}; // the temporary file, as made
    for (int again = 0; k < TEMP_SLOTS && f.fd < 0;) {
        // The signals put off rather than held (two system calls a file, and
        // a mask of this thread only, where a group writes on several).
        signals_deferred deferred;
        std::string tmp = temp_name(path, k);
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            int err = errno;
            if (err != EEXIST) {
                // What the file itself refuses (a read-only file system) is
                // said as a look at it says it.
                std::string why = regular && names ? write_refusal(path, st) : "";
                return refused(message, path, unchanged,
                               !why.empty() ? why
                                            : std::string(std::strerror(err)) +
                                                  ": no new file can be made in the folder " +
                                                  display(folder_of(path)));
            }
            next_slot(k, again, clear_stale(tmp, own));
            continue;
        }
        // Locked at once. A run that cleaned it up in between (it could take
        // the lock then) removed its only name: no run removes a name of a
        // file it cannot lock.
        struct stat a;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &a) != 0 || a.st_nlink == 0) {
            ::close(fd);
            next_slot(k, again, true);
            continue;
        }
        f.fd = fd;
        f.tmp = tmp;
        f.dev = a.st_dev;
        f.ino = a.st_ino;
        f.pending = add_pending(tmp);
        made = a;
    }
    if (f.fd < 0)
        return refused(message, path, unchanged, std::strerror(EEXIST));
    clear_after(path, k, own, names);
    if (uid != uid_t(-1) && (uid != made.st_uid || gid != made.st_gid))
        (void)!::fchown(f.fd, uid, gid); // kept where the system allows it
    const bool final_bits = !regular || (made.st_mode & 0777) == mode;
    if (!final_bits && ::fchmod(f.fd, mode) != 0) {
        int err = errno;
        new_file_abandon(f);
        *message = write_problem(path, err) + unchanged;
        return -1;
    }
    return 0;
}

int new_file_try(new_file &f, const std::string &path, const std::string &unchanged, std::string *message)
{
    return open_new_file(f, path, &unchanged, "", message);
}

void new_file_open(new_file &f, const std::string &path, const std::string &unchanged, const struct stat *seen)
{
    std::string message;
    if (open_new_file(f, path, &unchanged, "", &message, nullptr, seen) != 0)
        erreur_fatale(message);
}

int new_file_name_now(new_file &f, std::string *message)
{
    std::string tmp = f.tmp;
    if (int err = give_name(f)) {
        *message = rename_problem(f, tmp, err) + f.unchanged;
        new_file_abandon(f);
        return -1;
    }
    int fd = f.fd;
    f.fd = -1;
    return fd;
}

void new_file_write(new_file &f, const char *p, size_t n)
{
    f.synced = false;
    while (n > 0) {
        ssize_t done = ::write(f.fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            new_file_failed(f, errno);
        }
        p += done;
        n -= size_t(done);
    }
}

void new_file_failed(new_file &f, int err)
{
    new_file_fatal(f, write_problem(f.path, err));
}

new_file::~new_file()
{
    new_file_abandon(*this);
}

void new_file_abandon(new_file &f)
{
    if (f.fd >= 0)
        ::close(f.fd);
    f.fd = -1;
    f.unnamed = UNNAMED_NONE;
    if (f.earlier_fd >= 0)
        ::close(f.earlier_fd);
    f.earlier_fd = -1;
    if (!f.tmp.empty()) {
        ::unlink(f.tmp.c_str());
        drop_pending(f.pending);
        f.pending = -1;
        f.tmp.clear();
    }
}

void new_file_sync(new_file &f)
{
    if (::fsync(f.fd) != 0)
        new_file_failed(f, errno);
    f.synced = true;
}

// What a failed close of a file flushed and named says: its text is in place.
static std::string closed_late(const std::string &path, int err)
{
    return write_problem(path, err) + "; " + path + " holds the new text, flushed to the disk before";
}

void new_file_commit(new_file &f)
{
    if (!f.synced)
        new_file_sync(f);
    // Renamed while still locked: until it has its name, no other run may
    // take it for one left by a killed run.
    std::string tmp = f.tmp;
    if (int err = give_name(f))
        new_file_fatal(f, rename_problem(f, tmp, err));
    int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0)
        erreur_fatale(closed_late(f.path, errno));
    // The new name is given, but not yet safe on the disk.
    if (int err = sync_folder(f.path))
        erreur_fatale(name_not_safe(f.path, err));
}

// ---- whole files ----

std::string unchanged_text(const std::string &path)
{
    struct stat st;
    return unchanged_of(path, ::lstat(path.c_str(), &st) == 0);
}

void write_whole_file(const std::string &path, const std::string &text)
{
    new_file file;
    new_file_open(file, path, unchanged_text(path));
    new_file_write(file, text.data(), text.size());
    new_file_commit(file);
}

// ---- groups of new files ----

// Files the group may hold open at once: as many as the process may open,
// its limit raised to the most it is allowed, less a margin for the files
// the program opens besides.
static size_t group_budget()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 16;
    const rlim_t most = 65536;
    rlim_t want = limit.rlim_max == RLIM_INFINITY ? most : std::min(limit.rlim_max, most);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
        struct rlimit raised = limit;
        raised.rlim_cur = want;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit.rlim_cur = want;
    }
    size_t open_max = limit.rlim_cur == RLIM_INFINITY ? size_t(most) : size_t(limit.rlim_cur);
    return open_max > 80 ? open_max - 64 : 16;
}

// Makes the process's table of descriptors hold n of them. The system grows
// it by doubling, and a growth while other threads share it waits for every
// processor to pass a quiescent state (milliseconds on a virtual machine):
// it is grown once, before the group's threads start, to what the group
// will hold open (its files, and the earlier files it holds).
static void reserve_descriptors(size_t n)
{
    int any = ::open("/", O_PATH | O_CLOEXEC);
    if (any < 0)
        return;
    int high = n > size_t(any) ? ::fcntl(any, F_DUPFD_CLOEXEC, int(std::min<size_t>(n, INT_MAX))) : -1;
    if (high >= 0)
        ::close(high);
    ::close(any);
}

// The group's budget, once; the table of descriptors then made ready for the
// files it expects, within that budget.
static void set_budget(new_file_group &g)
{
    g.budget = group_budget();
    if (g.expected >= MANY_IN_A_FOLDER)
        reserve_descriptors(std::min(g.budget + 63, 2 * g.expected + 64)); // budget + 64: the most allowed
}

// What a failure leaves of the other files of the group, k of them written
// before the one that failed and not yet renamed.
static std::string group_note(const new_file_group &g, size_t k)
{
    if (g.renamed == 1)
        return "; " + g.last_renamed + " holds its new text, the others are unchanged";
    if (g.renamed > 0)
        return "; the " + std::to_string(g.renamed) + " files of this run up to " + g.last_renamed +
               " hold their new text, the others are unchanged";
    return k > 0 ? "; no other file of this run has been changed" : "";
}

// The names of path's folder as the group read them, for many files (read at
// the first of them there), or null.
static const folder_names *group_names(new_file_group &g, const std::string &path)
{
    if (g.expected < MANY_IN_A_FOLDER)
        return nullptr;
    if (!g.folders)
        g.folders = std::make_shared<group_folders>();
    auto [it, fresh] = g.folders->by_folder.try_emplace(folder_of(path));
    if (fresh) {
        read_folder(it->first, it->second);
        if (it->second.read)
            try_unnamed(it->first, it->second);
    }
    return it->second.read ? &it->second : nullptr;
}

void new_file_group_write(new_file_group &g, const std::string &path, const char *p, size_t n)
{
    new_file_group_settle(g);
    if (g.budget == 0)
        set_budget(g);
    if (g.files.size() >= g.budget)
        new_file_group_commit(g);
    const folder_names *names = group_names(g, path);
    new_file &f = g.files.emplace_back();
    // What its failure says of path comes from the one look at it that the
    // opening makes.
    const std::string note = group_note(g, g.files.size() - 1);
    std::string message;
    if (open_new_file(f, path, nullptr, note, &message, names) != 0)
        erreur_fatale(message);
    g.unchanged.push_back(f.unchanged.substr(0, f.unchanged.size() - note.size()));
    new_file_write(f, p, n);
}

// Ends the program on a failure met with file i of the group (the files
// before it renamed when renamed is true), every file not renamed removed.
[[noreturn]] static void group_failed(new_file_group &g, size_t i, bool renamed, const std::string &problem,
                                      const std::unordered_set<std::string> &folders)
{
    if (renamed && i > 0) {
        // The names given so far are made safe on the disk, as far as the
        // system lets it.
        g.renamed += i;
        g.last_renamed = g.files[i - 1].path;
        for (const std::string &folder : folders)
            sync_folder(folder);
    }
    std::string message = problem + g.unchanged[i] + group_note(g, g.files.size() - 1);
    for (new_file &f : g.files)
        new_file_abandon(f);
    erreur_fatale(message);
}

// The files written at once by the threads of a group: while they write
// them, the caller goes on (it reads and gives the next ones).
constexpr size_t LATER_FILES = 1024;
constexpr size_t LATER_BYTES = 8 << 20;

namespace {

// The writing of one file of the group on a thread: what it met.
struct written_later {
    std::string message; // of its failure
    bool failed = false;
    std::exception_ptr error; // no memory for it
};

// The n bytes at p written to fd: 0, or the error number.
int write_fully(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += done;
        n -= size_t(done);
    }
    return 0;
}

} // namespace

// The threads of a group beside the caller's, kept for the group's life: a
// round gives each of them one task (which takes its share of some work
// from a counter), and the caller waits for the round's end.
struct group_workers {
    std::mutex m;
    std::condition_variable wake, ended;
    std::vector<std::thread> threads; // grown by the caller only, between rounds
    size_t started = 0;               // threads.size(), read by the threads
    std::function<void()> task;       // of the round
    unsigned long round = 0;
    size_t arrived = 0; // threads that have taken this round's task
    size_t working = 0; // of them, still at it
    bool quit = false;

    void loop(unsigned long seen)
    {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            wake.wait(lock, [&] { return quit || round != seen; });
            if (quit)
                return;
            seen = round;
            arrived++;
            working++;
            lock.unlock();
            task();
            lock.lock();
            working--;
            if (arrived == started && working == 0)
                ended.notify_all();
        }
    }
    // Threads up to want (fewer where the system gives no more); how many there are.
    size_t grow(size_t want)
    {
        while (threads.size() < want) {
            unsigned long seen;
            {
                std::lock_guard<std::mutex> hold(m);
                seen = round;
            }
            try {
                threads.emplace_back([this, seen] { loop(seen); });
            } catch (const std::system_error &) {
                break;
            }
            std::lock_guard<std::mutex> hold(m);
            started = threads.size();
        }
        return threads.size();
    }
    // Gives each thread task (the caller waits with wait before the next).
    void start(std::function<void()> work)
    {
        std::lock_guard<std::mutex> hold(m);
        task = std::move(work);
        arrived = 0;
        round++;
        wake.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m);
        ended.wait(lock, [&] { return arrived == started && working == 0; });
        task = nullptr;
    }
    ~group_workers()
    {
        {
            std::lock_guard<std::mutex> hold(m);
            quit = true;
            wake.notify_all();
        }
        for (std::thread &t : threads)
            t.join();
    }
};

// Files of a group being written on threads: g.files[first, first + count)
// for the texts of later.
struct group_batch {
    std::vector<new_file_group::waiting> later;
    size_t first = 0, count = 0;
    std::vector<std::string> notes;               // what a failure adds of the other files
    std::vector<const folder_names *> names;      // the folder as read, or null
    std::vector<written_later> outcome;
    std::atomic<size_t> taken{0};
    // The earlier file of each name is held until the renames, then freed on
    // the threads: freed in its rename, it would make the caller's renames
    // slow (twice as slow for small files, more for large ones). Held where
    // two descriptors a file stay within the budget.
    bool may_hold = false;
    group_workers *workers = nullptr; // at work on it beside the caller, or null

    void work(new_file_group &g)
    {
        for (size_t j; (j = taken.fetch_add(1)) < count;) {
            new_file &f = g.files[first + j];
            new_file_group::waiting &w = later[j];
            written_later &o = outcome[j];
            try {
                if (w.make)
                    w.make(w.text);
                if (open_new_file(f, w.path, nullptr, notes[j], &o.message, names[j], nullptr,
                                  may_hold) != 0) {
                    o.failed = true;
                } else if (int err = write_fully(f.fd, w.text.data(), w.text.size())) {
                    o.message = write_problem(w.path, err) + f.unchanged;
                    o.failed = true;
                    new_file_abandon(f);
                }
                w.text = std::string(); // written
            } catch (...) {
                o.error = std::current_exception();
            }
        }
    }
    void join()
    {
        if (workers)
            workers->wait();
        workers = nullptr;
    }
    // Joined before the files it writes go (the group's end at the end of
    // the process).
    ~group_batch() { join(); }
};

// The threads beside the caller's for count files: a few, where there are
// cores and files for them.
static size_t helpers_for(size_t count)
{
    static const unsigned cores = std::thread::hardware_concurrency();
    return count < 8 || cores < 2 ? 0 : std::min<size_t>({cores - 1, 7, count / 8});
}

// The group's threads, at least want of them where the system gives them;
// null when there are none.
static group_workers *workers_for(new_file_group &g, size_t want)
{
    if (want == 0)
        return nullptr;
    if (!g.workers) {
        try {
            g.workers = std::make_unique<group_workers>();
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    return g.workers->grow(want) > 0 ? g.workers.get() : nullptr;
}

// Starts the writing of later (all of it within the group's budget) into new
// files of the group, on the group's threads (at least `threads` of them
// where the system gives them; none when 0).
static std::unique_ptr<group_batch> start_batch(new_file_group &g, std::vector<new_file_group::waiting> later,
                                                size_t threads)
{
    auto b = std::make_unique<group_batch>();
    b->later = std::move(later);
    b->first = g.files.size();
    b->count = b->later.size();
    b->notes.resize(b->count);
    b->names.resize(b->count);
    b->outcome.resize(b->count);
    for (size_t j = 0; j < b->count; j++) {
        g.files.emplace_back();
        b->notes[j] = group_note(g, b->first + j);
        b->names[j] = group_names(g, b->later[j].path);
    }
    // Each file held open with the earlier one it replaces: the group's
    // files so far (those of earlier batches held theirs on the same terms)
    // twice over, within the budget.
    b->may_hold = 2 * g.files.size() <= g.budget;
    if (group_workers *w = workers_for(g, threads)) {
        group_batch *batch = b.get();
        w->start([batch, &g] { batch->work(g); });
        b->workers = w;
    }
    return b;
}

// Waits for the batch, then what each of its files brings, in their order:
// the caller's before (unless said for the first already), then the end of
// the run on its failure.
static void end_batch(new_file_group &g, group_batch &b, bool first_said = false)
{
    b.work(g); // what no thread has taken
    b.join();
    for (size_t j = 0; j < b.count; j++) {
        if (!(j == 0 && first_said) && b.later[j].before)
            b.later[j].before();
        new_file &f = g.files[b.first + j];
        if (b.outcome[j].error || b.outcome[j].failed) {
            for (new_file &other : g.files)
                new_file_abandon(other);
            if (b.outcome[j].error)
                std::rethrow_exception(b.outcome[j].error);
            erreur_fatale(b.outcome[j].message);
        }
        g.unchanged.push_back(f.unchanged.substr(0, f.unchanged.size() - b.notes[j].size()));
    }
}

// The flush of the files written so far, on a thread of its own.
struct group_early_flush {
    std::thread thread;
    std::atomic<bool> done{false};
    int err = 0; // of its syncfs, once done
    ~group_early_flush()
    {
        if (thread.joinable())
            thread.join();
    }
};

// Waits for the early flush, if any: its error number, or 0.
static int end_early_flush(new_file_group &g)
{
    if (!g.early)
        return 0;
    std::unique_ptr<group_early_flush> e = std::move(g.early);
    if (e->thread.joinable())
        e->thread.join();
    return e->err;
}

// Starts a flush of the file system of the files written so far (that of the
// group's last file) beside the writing of the next ones, unless the last one
// is still at work or has failed (which the commit says).
static void start_early_flush(new_file_group &g)
{
    if (g.files.empty())
        return;
    if (g.early) {
        if (!g.early->done.load() || g.early->err != 0)
            return;
        end_early_flush(g);
    }
    auto e = std::make_unique<group_early_flush>();
    group_early_flush *flush = e.get();
    const int fd = g.files.back().fd;
    try {
        e->thread = std::thread([flush, fd] {
            flush->err = ::syncfs(fd) == 0 ? 0 : errno;
            flush->done.store(true);
        });
    } catch (const std::system_error &) {
        return; // no thread: the commit's flush does it all
    }
    g.early = std::move(e);
}

new_file_group::new_file_group() = default;
new_file_group::~new_file_group() = default;

// Ends the batch being written, if any.
static void end_running(new_file_group &g)
{
    if (!g.running)
        return;
    std::unique_ptr<group_batch> b = std::move(g.running);
    end_batch(g, *b);
}

// Enough files wait: those written before are seen to, and these start, to
// be written while the caller goes on (on the caller's thread, at the next
// settling, where no thread can be had or the budget would be passed).
static void write_waiting_meanwhile(new_file_group &g)
{
    end_running(g);
    start_early_flush(g);
    if (g.budget == 0)
        set_budget(g);
    setup_cleanup(); // before any thread: its handlers and its exit
    if (g.files.size() + g.later.size() > g.budget) {
        // Fewer open files allowed than these would hold: written here, a
        // part at a time.
        new_file_group_settle(g);
        return;
    }
    const size_t threads = helpers_for(g.later.size()) + 1;
    std::unique_ptr<group_batch> b = start_batch(g, std::move(g.later), threads);
    g.later.clear();
    g.later_bytes = 0;
    if (!b->workers) {
        end_batch(g, *b);
        return;
    }
    g.running = std::move(b);
}

void new_file_group_write_later(new_file_group &g, const std::string &path, std::string text,
                                std::function<void()> before)
{
    g.later_bytes += text.size();
    g.later.push_back({path, std::move(text), nullptr, std::move(before)});
    if (g.later.size() >= LATER_FILES || g.later_bytes >= LATER_BYTES)
        write_waiting_meanwhile(g);
}

void new_file_group_write_later(new_file_group &g, const std::string &path,
                                std::function<void(std::string &)> make, size_t size,
                                std::function<void()> before)
{
    g.later_bytes += size;
    g.later.push_back({path, std::string(), std::move(make), std::move(before)});
    if (g.later.size() >= LATER_FILES || g.later_bytes >= LATER_BYTES)
        write_waiting_meanwhile(g);
}

void new_file_group_settle(new_file_group &g)
{
    end_running(g);
    if (g.later.empty())
        return;
    std::vector<new_file_group::waiting> later = std::move(g.later);
    g.later.clear();
    g.later_bytes = 0;
    setup_cleanup();
    if (g.budget == 0)
        set_budget(g);
    size_t next = 0;
    while (next < later.size()) {
        bool said = false; // the before of later[next]
        if (g.files.size() >= g.budget) {
            // Put in place as new_file_group_write does it, after what comes
            // before the next file (its text made first).
            if (later[next].make) {
                later[next].make(later[next].text);
                later[next].make = nullptr;
            }
            if (later[next].before)
                later[next].before();
            said = true;
            new_file_group_commit(g);
        }
        const size_t count = std::min(later.size() - next, g.budget - g.files.size());
        std::vector<new_file_group::waiting> part(std::make_move_iterator(later.begin() + long(next)),
                                                  std::make_move_iterator(later.begin() + long(next + count)));
        std::unique_ptr<group_batch> b = start_batch(g, std::move(part), helpers_for(count));
        end_batch(g, *b, said);
        next += count;
    }
}

// Links the file open as fd under path, the way how: 0, or the error number.
static int link_unnamed(int fd, int how, const std::string &path)
{
    int r;
    if (how == UNNAMED_EMPTY_PATH) {
        r = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    } else {
        char proc[40];
        proc_fd_path(proc, fd);
        r = ::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    }
    return r == 0 ? 0 : errno;
}

// Gives the unnamed file f its final name: 0, or the error number. A file of
// that name made meanwhile by another program is replaced as an earlier
// output is: f is locked, linked under a temporary name, renamed over it.
static int name_unnamed(new_file &f)
{
    int err = link_unnamed(f.fd, f.unnamed, f.path);
    if (err != EEXIST) {
        if (err == 0)
            f.unnamed = UNNAMED_NONE;
        return err;
    }
    struct stat a;
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(f.fd, &a) != 0)
        return errno;
    const own_files own;
    for (int k = 0, again = 0; k < TEMP_SLOTS && f.tmp.empty();) {
        signals_deferred deferred;
        std::string tmp = temp_name(f.path, k);
        err = link_unnamed(f.fd, f.unnamed, tmp);
        if (err == 0) {
            f.tmp = tmp;
            f.pending = add_pending(tmp);
            f.dev = a.st_dev;
            f.ino = a.st_ino;
            f.unnamed = UNNAMED_NONE;
        } else if (err == EEXIST) {
            next_slot(k, again, clear_stale(tmp, own));
        } else {
            return err;
        }
    }
    if (f.tmp.empty())
        return EEXIST;
    return give_name(f);
}

// Closes the descriptors [lo, hi], all of them the group's, in one call
// where the system has it.
static void close_span(int lo, int hi)
{
#ifdef SYS_close_range
    if (hi > lo && ::syscall(SYS_close_range, unsigned(lo), unsigned(hi), 0u) == 0)
        return;
#endif
    for (int fd = lo; fd <= hi; fd++)
        ::close(fd);
}

// Closes the descriptors fds (none of whose closes can report anything: an
// earlier file held, a file written where closing reports nothing), on the
// group's threads when there are many: the system's work on each file that
// goes (the freeing of an earlier one among it) is shared. Each run of
// consecutive numbers, all of them in fds, is closed in one call.
static void close_quietly(new_file_group &g, std::vector<int> &fds)
{
    std::sort(fds.begin(), fds.end());
    std::vector<std::pair<int, int>> spans; // of at most a thread's share
    const size_t threads = helpers_for(fds.size() / 4) + 1;
    const size_t share = (fds.size() + threads - 1) / threads;
    for (size_t i = 0; i < fds.size();) {
        size_t j = i + 1;
        while (j < fds.size() && j - i < share && fds[j] == fds[j - 1] + 1)
            j++;
        spans.emplace_back(fds[i], fds[j - 1]);
        i = j;
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < spans.size();)
            close_span(spans[k].first, spans[k].second);
    };
    group_workers *w = workers_for(g, threads - 1);
    if (w)
        w->start(work);
    work();
    if (w)
        w->wait();
}

void new_file_group_commit(new_file_group &g)
{
    new_file_group_settle(g);
    size_t n = g.files.size();
    if (int err = end_early_flush(g); err != 0 && n > 0)
        group_failed(g, 0, false, write_problem(g.files[0].path, err), {});
    if (n == 0)
        return;
    // One flush of each file system for all the files of its folders (most
    // often one folder): the data and the journal go to the disk together.
    // A single file is flushed alone, without what other programs wrote.
    std::unordered_set<std::string> folders;
    for (size_t i = 0; i < n; i++)
        if (folders.insert(folder_of(g.files[i].path)).second &&
            (n == 1 ? ::fsync(g.files[i].fd) : ::syncfs(g.files[i].fd)) != 0) {
            int err = errno;
            group_failed(g, i, false, write_problem(g.files[i].path, err), folders);
        }
    // Each temporary name must still hold the file written there: a folder
    // of many of them is read once for all; a name that this reading does
    // not show holding its file is looked at alone.
    std::unordered_map<std::string, size_t> in_folder;
    for (size_t i = 0; i < n; i++)
        if (g.files[i].unnamed == UNNAMED_NONE)
            in_folder[folder_of(g.files[i].path)]++;
    std::unordered_map<std::string, folder_names> now;
    for (const auto &[folder, count] : in_folder)
        if (count >= MANY_IN_A_FOLDER)
            read_folder(folder, now[folder]);
    // Each renamed while still locked (or named, made without a name), then closed.
    for (size_t i = 0; i < n; i++) {
        new_file &f = g.files[i];
        f.synced = true;
        if (f.unnamed != UNNAMED_NONE) {
            if (int err = name_unnamed(f))
                group_failed(g, i, true,
                             f.tmp.empty() ? write_problem(f.path, err) : rename_problem(f, f.tmp, err), folders);
            continue;
        }
        std::string tmp = f.tmp;
        bool seen = false;
        auto it = now.find(folder_of(f.path));
        if (it != now.end() && it->second.read && it->second.dev == f.dev) {
            const folder_names::entry *e = it->second.find(base_of(tmp));
            seen = e && e->ino == f.ino;
        }
        if (int err = give_name(f, seen))
            group_failed(g, i, true, rename_problem(f, tmp, err), folders);
    }
    // The earlier files held go, and the files written with them where no
    // close of theirs can report anything; else each is closed on its own.
    bool quiet = g.folders != nullptr;
    for (auto folder = folders.begin(); quiet && folder != folders.end(); ++folder) {
        auto it = g.folders->by_folder.find(*folder);
        quiet = it != g.folders->by_folder.end() && it->second.quiet_close;
    }
    std::vector<int> fds;
    for (new_file &f : g.files) {
        if (f.earlier_fd >= 0)
            fds.push_back(f.earlier_fd);
        f.earlier_fd = -1;
        if (quiet) {
            fds.push_back(f.fd);
            f.fd = -1;
        }
    }
    close_quietly(g, fds);
    for (size_t i = 0; i < n && !quiet; i++) {
        new_file &f = g.files[i];
        int fd = f.fd;
        f.fd = -1;
        if (::close(fd) != 0) {
            int err = errno;
            g.renamed += n;
            g.last_renamed = g.files.back().path;
            for (const std::string &folder : folders)
                sync_folder(folder);
            for (new_file &other : g.files)
                new_file_abandon(other);
            std::string message = closed_late(f.path, err);
            if (g.renamed > 1)
                message += "; the " + std::to_string(g.renamed) + " files of this run up to " + g.last_renamed +
                           " hold their new text";
            erreur_fatale(message);
        }
    }
    g.renamed += n;
    g.last_renamed = g.files.back().path;
    std::string first = g.files.front().path;
    g.files.clear();
    g.unchanged.clear();
    g.folders.reset(); // what the folders hold has changed
    for (const std::string &folder : folders)
        if (int err = sync_folder(folder)) {
            if (g.renamed == 1)
                erreur_fatale(name_not_safe(first, err));
            erreur_fatale(folder_sync_problem(folder, err) + "; the " + std::to_string(g.renamed) +
                          " files of this run up to " + g.last_renamed +
                          " hold their new text, but a crash of the system may still bring back the old ones");
        }
}

// ---- backups ----

// The copy of path as a new file named bak (where no hard link can be made).
static void backup_copy(const std::string &path, const std::string &bak, const std::string &unchanged)
{
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        int err = errno;
        erreur_fatale("Problem in opening file " + path + " (" + std::strerror(err) + ")" + unchanged);
    }
    new_file f;
    new_file_open(f, bak, unchanged);
    struct stat st;
    if (::fstat(in, &st) == 0 && ::fchmod(f.fd, st.st_mode & 0777) != 0) {
        ::close(in);
        new_file_failed(f, errno);
    }
    byte_block block(1 << 20);
    for (;;) {
        ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            ::close(in);
            new_file_abandon(f);
            erreur_fatale("Problem in reading file " + path + " (" + std::strerror(err) + ")" + unchanged);
        }
        if (n == 0)
            break;
        new_file_write(f, block.data(), size_t(n));
    }
    ::close(in);
    new_file_commit(f);
}

void backup_file(const std::string &path, const std::string &bak, const std::string &unchanged, int held_fd,
                 const struct stat *held_st)
{
    setup_cleanup();
    own_files own = held_fd >= 0 && held_st ? own_files(held_fd, *held_st) : own_files(path);
    // Already the same file (a run stopped before the alignment's rename): a
    // rename between two names of one file would do nothing.
    struct stat st;
    if (own.fd >= 0 && ::stat(bak.c_str(), &st) == 0 && same_file(st, own.st))
        return;
    std::string tmp;
    int err = EEXIST;
    int k = 0, place = -1;
    {
        signals_deferred deferred;
        for (int again = 0; k < TEMP_SLOTS;) {
            tmp = temp_name(bak, k);
            err = ::link(path.c_str(), tmp.c_str()) == 0 ? 0 : errno;
            if (err != EEXIST)
                break;
            next_slot(k, again, clear_stale(tmp, own));
        }
        if (err == 0)
            place = add_pending(tmp);
    }
    if (err == 0)
        clear_after(bak, k, own);
    if (err == EPERM || err == EMLINK || err == EOPNOTSUPP || err == ENOSYS || err == EXDEV) {
        backup_copy(path, bak, unchanged);
        return;
    }
    if (err != 0)
        erreur_fatale(write_problem(bak, err) + unchanged);
    if (::rename(tmp.c_str(), bak.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        drop_pending(place);
        erreur_fatale("Problem in changing name from " + path + " to " + bak + " (" + std::strerror(err) + ")" +
                      unchanged);
    }
    drop_pending(place);
}

} // namespace narv
