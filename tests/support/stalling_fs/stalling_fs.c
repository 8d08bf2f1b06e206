// A share for the tests that answers like the folder behind it until the control file
// appears, and from then on never answers again (below the path the file names, if any), as a
// network share whose server went away.
//
//   stalling_fs <backing-folder> <mount-point> <control-file>
//
// Runs in the foreground, so whoever started it owns the process. The control file must lie
// outside the mount: checking it must never wait on ourselves.

#define FUSE_USE_VERSION 35
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

static int backing_fd = -1;
static const char* control_path;

// Every operation starts here. A stalled request is one the kernel has handed over and never
// gets an answer to, so the waiting caller stays blocked until the connection is aborted. An
// empty control file stops the whole share; one holding a path ("/Games/Bar") stops only that
// entry and what lies below it, as a share whose root still answers from a cache.
static void stall_once_stopped(const char* path) {
  FILE* control = fopen(control_path, "r");
  if (!control) return;
  char below[4096] = "";
  if (!fgets(below, sizeof below, control)) below[0] = '\0';
  fclose(control);
  below[strcspn(below, "\n")] = '\0';
  const size_t length = strlen(below);
  const int inside = length == 0 || (path && strncmp(path, below, length) == 0 &&
                                     (path[length] == '\0' || path[length] == '/'));
  if (!inside) return;
  for (;;) pause();
}

// FUSE paths start with "/"; the *at() calls take them relative to the backing folder.
static const char* relative(const char* path) { return path[1] == '\0' ? "." : path + 1; }

static int result(int status) { return status == -1 ? -errno : 0; }

static void* fs_init(struct fuse_conn_info* conn, struct fuse_config* config) {
  (void)conn;
  // Nothing may be answered from the kernel's caches once stopped.
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->attr_timeout = 0;
  config->use_ino = 1;
  return NULL;
}

static int fs_getattr(const char* path, struct stat* attributes, struct fuse_file_info* file) {
  stall_once_stopped(path);
  if (file) return result(fstat((int)file->fh, attributes));
  return result(fstatat(backing_fd, relative(path), attributes, AT_SYMLINK_NOFOLLOW));
}

static int fs_access(const char* path, int mask) {
  stall_once_stopped(path);
  return result(faccessat(backing_fd, relative(path), mask, 0));
}

static int fs_readlink(const char* path, char* target, size_t size) {
  stall_once_stopped(path);
  const ssize_t length = readlinkat(backing_fd, relative(path), target, size - 1);
  if (length == -1) return -errno;
  target[length] = '\0';
  return 0;
}

static int fs_opendir(const char* path, struct fuse_file_info* file) {
  stall_once_stopped(path);
  const int fd = openat(backing_fd, relative(path), O_RDONLY | O_DIRECTORY);
  if (fd == -1) return -errno;
  DIR* folder = fdopendir(fd);
  if (!folder) {
    close(fd);
    return -errno;
  }
  file->fh = (uint64_t)(uintptr_t)folder;
  return 0;
}

// Hands over the whole listing at once (offset 0 to the filler); libfuse keeps it for the
// kernel's later reads of the same handle.
static int fs_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)path;
  (void)offset;
  (void)flags;
  stall_once_stopped(path);
  DIR* folder = (DIR*)(uintptr_t)file->fh;
  rewinddir(folder);
  for (struct dirent* entry = readdir(folder); entry; entry = readdir(folder)) {
    struct stat attributes = {.st_ino = entry->d_ino, .st_mode = (mode_t)(entry->d_type << 12)};
    if (fill(buffer, entry->d_name, &attributes, 0, 0)) break;
  }
  return 0;
}

static int fs_releasedir(const char* path, struct fuse_file_info* file) {
  (void)path;
  stall_once_stopped(path);
  closedir((DIR*)(uintptr_t)file->fh);
  return 0;
}

static int fs_mkdir(const char* path, mode_t mode) {
  stall_once_stopped(path);
  return result(mkdirat(backing_fd, relative(path), mode));
}

static int fs_unlink(const char* path) {
  stall_once_stopped(path);
  return result(unlinkat(backing_fd, relative(path), 0));
}

static int fs_rmdir(const char* path) {
  stall_once_stopped(path);
  return result(unlinkat(backing_fd, relative(path), AT_REMOVEDIR));
}

static int fs_symlink(const char* target, const char* path) {
  stall_once_stopped(path);
  return result(symlinkat(target, backing_fd, relative(path)));
}

static int fs_rename(const char* from, const char* to, unsigned int flags) {
  stall_once_stopped(from);
  stall_once_stopped(to);
  return result(renameat2(backing_fd, relative(from), backing_fd, relative(to), flags));
}

static int fs_chmod(const char* path, mode_t mode, struct fuse_file_info* file) {
  stall_once_stopped(path);
  if (file) return result(fchmod((int)file->fh, mode));
  return result(fchmodat(backing_fd, relative(path), mode, 0));
}

static int fs_chown(const char* path, uid_t owner, gid_t group, struct fuse_file_info* file) {
  stall_once_stopped(path);
  if (file) return result(fchown((int)file->fh, owner, group));
  return result(fchownat(backing_fd, relative(path), owner, group, AT_SYMLINK_NOFOLLOW));
}

static int fs_truncate(const char* path, off_t size, struct fuse_file_info* file) {
  stall_once_stopped(path);
  if (file) return result(ftruncate((int)file->fh, size));
  const int fd = openat(backing_fd, relative(path), O_WRONLY);
  if (fd == -1) return -errno;
  const int status = result(ftruncate(fd, size));
  close(fd);
  return status;
}

static int fs_utimens(const char* path, const struct timespec times[2],
                      struct fuse_file_info* file) {
  stall_once_stopped(path);
  if (file) return result(futimens((int)file->fh, times));
  return result(utimensat(backing_fd, relative(path), times, AT_SYMLINK_NOFOLLOW));
}

static int fs_create(const char* path, mode_t mode, struct fuse_file_info* file) {
  stall_once_stopped(path);
  const int fd = openat(backing_fd, relative(path), file->flags | O_CREAT, mode);
  if (fd == -1) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}

static int fs_open(const char* path, struct fuse_file_info* file) {
  stall_once_stopped(path);
  const int fd = openat(backing_fd, relative(path), file->flags);
  if (fd == -1) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}

static int fs_read(const char* path, char* buffer, size_t size, off_t offset,
                   struct fuse_file_info* file) {
  (void)path;
  stall_once_stopped(path);
  const ssize_t count = pread((int)file->fh, buffer, size, offset);
  return count == -1 ? -errno : (int)count;
}

static int fs_write(const char* path, const char* buffer, size_t size, off_t offset,
                    struct fuse_file_info* file) {
  (void)path;
  stall_once_stopped(path);
  const ssize_t count = pwrite((int)file->fh, buffer, size, offset);
  return count == -1 ? -errno : (int)count;
}

static int fs_statfs(const char* path, struct statvfs* usage) {
  (void)path;
  stall_once_stopped(path);
  return result(fstatvfs(backing_fd, usage));
}

static int fs_release(const char* path, struct fuse_file_info* file) {
  (void)path;
  stall_once_stopped(path);
  close((int)file->fh);
  return 0;
}

static const struct fuse_operations operations = {
    .init = fs_init,
    .getattr = fs_getattr,
    .access = fs_access,
    .readlink = fs_readlink,
    .opendir = fs_opendir,
    .readdir = fs_readdir,
    .releasedir = fs_releasedir,
    .mkdir = fs_mkdir,
    .unlink = fs_unlink,
    .rmdir = fs_rmdir,
    .symlink = fs_symlink,
    .rename = fs_rename,
    .chmod = fs_chmod,
    .chown = fs_chown,
    .truncate = fs_truncate,
    .utimens = fs_utimens,
    .create = fs_create,
    .open = fs_open,
    .read = fs_read,
    .write = fs_write,
    .statfs = fs_statfs,
    .release = fs_release,
};

int main(int argc, char* argv[]) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <backing-folder> <mount-point> <control-file>\n", argv[0]);
    return 2;
  }
  backing_fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (backing_fd == -1) {
    fprintf(stderr, "%s: cannot open %s: %s\n", argv[0], argv[1], strerror(errno));
    return 1;
  }
  control_path = argv[3];
  // Multi-threaded, so that every stalled request holds a thread of its own and each
  // operation is shown to stall by itself, not merely queued behind another.
  char* fuse_argv[] = {argv[0], "-f", "-o", "fsname=stalling_fs,subtype=stalling_fs",
                       argv[2], NULL};
  return fuse_main(5, fuse_argv, &operations, NULL);
}
