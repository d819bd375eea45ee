/* noflush: preloaded by bench/startup.sh to measure a run without the cost
 * of its flushes to disk (fsync and fdatasync do nothing and succeed), so
 * that the program's own work is seen apart from the disk's latency. For
 * measuring only: a run under it is not safe against a power cut. */
int fsync(int fd)
{
    (void)fd;
    return 0;
}

int fdatasync(int fd)
{
    (void)fd;
    return 0;
}
