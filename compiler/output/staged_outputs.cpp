#include "output/staged_outputs.h"

#include "output/temporary_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct stagedFile {
    std::string name;       // the name the run writes, as the run gives it
    std::string target;     // the path the file takes at the commit
    std::string temporary;  // where its text is written until then
    std::string backup;     // during the commit: a second name of the earlier file
    whenPresent rule;
    std::ofstream* stream;  // while the file is open
    bool complete;          // every byte written reached the file
    bool hadEarlier;        // a file stood at the target when the commit began
    bool placed;            // the file has taken its name
};

struct queuedReport {
    std::string line;
    std::vector<std::string> files;
};

// Only changed while signals wait (heldSignals), so that the signal handler,
// which reads it, never meets it half changed.
std::vector<stagedFile> stagedFiles;
std::vector<queuedReport> queuedReports;

// Blocks every signal while it lives.
class heldSignals {
public:
    heldSignals()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous);
    }
    ~heldSignals() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    heldSignals(const heldSignals&) = delete;
    heldSignals& operator=(const heldSignals&) = delete;

private:
    sigset_t previous;
};

void discardAtExit() { discardStagedOutputs(); }

void discardAtEveryExit()
{
    static bool registered = false;
    if (!registered)
        registered = std::atexit(discardAtExit) == 0;
}

// The mode a new file gets from the process's umask, as open() would give it.
mode_t newFileMode()
{
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

std::string directoryOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a symbolic link leads to, or `name` itself.
std::string throughLinks(const std::string& name)
{
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return name;
    char* resolved = realpath(name.c_str(), nullptr);
    if (!resolved)
        return name;
    std::string path = resolved;
    std::free(resolved);
    return path;
}

// Where the file `name` goes and the mode and owner it gets: those of the
// regular file there, which is written through a symbolic link, or those of
// a new file. False with errno set when no file can be made there.
struct placement {
    std::string target;
    mode_t mode;
    bool keepsOwner;
    uid_t owner;
    gid_t group;
};

bool choosePlacement(const std::string& name, whenPresent rule, placement& where)
{
    where = placement{name, newFileMode(), false, 0, 0};
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(st.st_mode) || rule == whenPresent::keep)
        return true;
    // A file that may not be written is not replaced either.
    if (access(name.c_str(), W_OK) != 0)
        return false;
    where = placement{throughLinks(name), static_cast<mode_t>(st.st_mode & 07777), true, st.st_uid,
                      st.st_gid};
    return true;
}

// Makes the temporary file of `where` with its final mode (and owner, where
// the process may give it); "" with errno set when none can be made.
std::string makeTemporary(const placement& where)
{
    std::string temporary = temporaryFilePattern(directoryOf(where.target));
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return "";
    if (fchmod(fd, where.mode) != 0) {
        const int failure = errno;
        close(fd);
        unlink(temporary.c_str());
        errno = failure;
        return "";
    }
    if (where.keepsOwner && (where.owner != geteuid() || where.group != getegid())) {
        int ignored = fchown(fd, where.owner, where.group);  // only root may give it away
        (void)ignored;
    }
    close(fd);
    return temporary;
}

stagedFile* entryOf(const std::ofstream& out)
{
    for (stagedFile& file : stagedFiles)
        if (file.stream == &out)
            return &file;
    return nullptr;
}

// The earlier file at the target, kept under a second name until every file
// is placed, so that a commit that fails half-way can give it back.
void keepEarlierFile(stagedFile& file)
{
    file.backup = file.temporary + ".old";
    if (link(file.target.c_str(), file.backup.c_str()) == 0) {
        file.hadEarlier = true;
        return;
    }
    file.hadEarlier = errno != ENOENT;
    file.backup.clear();
}

// Gives the file its name; true also when a file the rule keeps is there
// (the new one is then dropped and not placed).
bool placeFile(stagedFile& file)
{
    if (file.rule == whenPresent::replace) {
        if (std::rename(file.temporary.c_str(), file.target.c_str()) != 0)
            return false;
        file.temporary.clear();
        file.placed = true;
        return true;
    }
    if (link(file.temporary.c_str(), file.target.c_str()) == 0) {
        unlink(file.temporary.c_str());
        file.temporary.clear();
        file.placed = true;
        return true;
    }
    if (errno == EEXIST) {
        unlink(file.temporary.c_str());
        file.temporary.clear();
        return true;
    }
    // A file system without hard links: nothing of the name may be there.
    struct stat st;
    if (lstat(file.target.c_str(), &st) == 0) {
        unlink(file.temporary.c_str());
        file.temporary.clear();
        return true;
    }
    if (std::rename(file.temporary.c_str(), file.target.c_str()) != 0)
        return false;
    file.temporary.clear();
    file.placed = true;
    return true;
}

// Takes back the files placed so far: an earlier file returns from its
// second name, a new one is removed.
void takeBackPlacedFiles()
{
    for (auto file = stagedFiles.rbegin(); file != stagedFiles.rend(); ++file) {
        if (!file->placed)
            continue;
        if (!file->backup.empty())
            std::rename(file->backup.c_str(), file->target.c_str());
        else if (!file->hadEarlier)
            unlink(file->target.c_str());
        file->placed = false;
    }
}

void removeBackups()
{
    for (stagedFile& file : stagedFiles)
        if (!file.backup.empty())
            unlink(file.backup.c_str());
}

bool wasPlaced(const std::string& name)
{
    for (const stagedFile& file : stagedFiles)
        if (file.name == name)
            return file.placed;
    return false;
}

void printQueuedReports()
{
    for (const queuedReport& report : queuedReports) {
        bool allPlaced = true;
        for (const std::string& name : report.files)
            allPlaced = allPlaced && wasPlaced(name);
        if (allPlaced)
            std::cout << report.line;
    }
    std::cout.flush();
}

// The end of a commit that failed on `file`: the directory as it was, the
// file named (with the system's reason when there is one).
bool failCommit(const stagedFile& file, int reason)
{
    takeBackPlacedFiles();
    removeBackups();
    discardStagedOutputs();
    if (reason != 0) {
        errno = reason;
        std::perror(file.name.c_str());
    }
    std::cerr << "Error: could not create file " << file.name << " for output.\n";
    stagedFiles.clear();
    queuedReports.clear();
    return false;
}

}  // namespace

bool stageOutput(std::ofstream& out, const std::string& name, whenPresent rule)
{
    closeStagedOutput(out);
    discardAtEveryExit();

    placement where;
    if (!choosePlacement(name, rule, where))
        return false;

    heldSignals held;
    const std::string temporary = makeTemporary(where);
    if (temporary.empty())
        return false;
    out.open(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) {
        const int failure = errno;
        unlink(temporary.c_str());
        out.clear();
        errno = failure;
        return false;
    }
    // A file staged twice in one run keeps only its last text.
    for (auto file = stagedFiles.begin(); file != stagedFiles.end(); ++file) {
        if (file->target == where.target) {
            unlink(file->temporary.c_str());
            stagedFiles.erase(file);
            break;
        }
    }
    stagedFiles.push_back(
        stagedFile{name, where.target, temporary, "", rule, &out, true, false, false});
    return true;
}

void closeStagedOutput(std::ofstream& out)
{
    stagedFile* file = entryOf(out);
    out.close();
    if (file) {
        file->complete = file->complete && !out.fail();
        file->stream = nullptr;
    }
    out.clear();
}

std::string stagedPathOf(const std::string& name)
{
    for (const stagedFile& file : stagedFiles)
        if (file.name == name && !file.temporary.empty())
            return file.temporary;
    return name;
}

void reportWhenCommitted(const std::string& line, const std::vector<std::string>& files)
{
    queuedReports.push_back(queuedReport{line, files});
}

bool commitStagedOutputs()
{
    heldSignals held;
    for (stagedFile& file : stagedFiles)
        if (file.stream)
            closeStagedOutput(*file.stream);
    for (const stagedFile& file : stagedFiles)
        if (!file.complete)
            return failCommit(file, 0);

    for (stagedFile& file : stagedFiles)
        if (file.rule == whenPresent::replace)
            keepEarlierFile(file);
    for (stagedFile& file : stagedFiles)
        if (!placeFile(file))
            return failCommit(file, errno);
    removeBackups();

    printQueuedReports();
    stagedFiles.clear();
    queuedReports.clear();
    return true;
}

void discardStagedOutputs()
{
    // Only unlink: no memory is freed or taken, as a signal handler requires.
    for (const stagedFile& file : stagedFiles)
        if (!file.placed && !file.temporary.empty())
            unlink(file.temporary.c_str());
}

void resetStagedOutputs()
{
    heldSignals held;
    for (stagedFile& file : stagedFiles)
        if (file.stream)
            closeStagedOutput(*file.stream);
    discardStagedOutputs();
    stagedFiles.clear();
    queuedReports.clear();
}
