/* run_measured: runs a program and says how long it took and how much memory
 * it held at its peak:
 *
 *   run_measured CPU PROGRAM ARGS...      (CPU -1: not pinned)
 *
 * prints "SECONDS PEAK_KIB EXIT_STATUS" on one line. The peak is the child's
 * ru_maxrss. A process started by a large one would be charged with its
 * parent's pages from before the exec (the count starts at fork), so the
 * benchmark does not start the measured programs itself but through this small
 * program, whose own resident set is a few hundred KiB. */
#define _GNU_SOURCE
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: run_measured CPU PROGRAM ARGS...\n");
        return 2;
    }
    const int cpu = atoi(argv[1]);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        if (cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return 1;
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) * 1e-9;
    printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
