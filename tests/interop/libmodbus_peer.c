/* An independent Modbus RTU peer built on libmodbus, for the interop tests and the benchmark.
 *
 *   libmodbus-peer server DEVICE [-a SLAVE] [-b BAUD] [-v]
 *       serves coils and discrete inputs 0..99 (coil i is on when i % 3 == 0, input i when i is
 *       odd), holding registers 0..99 (1000 + i) and input registers 0..99 (2000 + i) until
 *       killed; prints "ready" once the port is open.
 *   libmodbus-peer client DEVICE [-a SLAVE] [-b BAUD] [-n COUNT]
 *       reads 10 holding registers from 0, COUNT times, and prints one summary line.
 *   libmodbus-peer request DEVICE [-a SLAVE] [-b BAUD] STEP...
 *       runs each STEP once and prints "STEP: RESULT" (the values read, "ok" for a write,
 *       "exception N" or "error TEXT").  Steps: rc:START:COUNT, ri:START:COUNT, rh:START:COUNT,
 *       rir:START:COUNT (read coils, inputs, holding, input registers), wc:ADDR:0|1 (write coil),
 *       wr:ADDR:VALUE (write register).
 */
#include <modbus.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

static volatile sig_atomic_t stop_requested = 0;

static void on_signal(int sig)
{
    (void)sig;
    stop_requested = 1;
}

static double cpu_seconds(void)
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int usage(void)
{
    fprintf(stderr, "usage: libmodbus-peer server|client|request DEVICE [-a SLAVE] [-b BAUD] [-n COUNT] [-v] [STEP...]\n");
    return 2;
}

static int serve(modbus_t *ctx)
{
    modbus_mapping_t *map = modbus_mapping_new(100, 100, 100, 100);
    if (!map) {
        fprintf(stderr, "libmodbus-peer: %s\n", modbus_strerror(errno));
        return 1;
    }
    for (int i = 0; i < 100; ++i) {
        map->tab_bits[i] = (i % 3 == 0);
        map->tab_input_bits[i] = (i % 2 == 1);
        map->tab_registers[i] = (uint16_t)(1000 + i);
        map->tab_input_registers[i] = (uint16_t)(2000 + i);
    }
    printf("ready\n");
    fflush(stdout);
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int rc = modbus_receive(ctx, query);
        if (rc > 0) {
            modbus_reply(ctx, query, rc, map);
        } else if (rc == -1 && (errno == EIO || errno == EBADF || errno == ENXIO)) {
            fprintf(stderr, "libmodbus-peer: %s\n", modbus_strerror(errno));
            break;
        }
        /* rc == 0: a request for another station; rc == -1 otherwise: a bad frame, skipped */
    }
    modbus_mapping_free(map);
    return 0;
}

static void print_outcome(const char *step, int rc)
{
    if (rc >= 0)
        return;
    if (errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 12)
        printf("%s: exception %d\n", step, errno - MODBUS_ENOBASE);
    else
        printf("%s: error %s\n", step, modbus_strerror(errno));
}

static int run_step(modbus_t *ctx, const char *step)
{
    char kind[8] = {0};
    int a = 0, b = 0;
    if (sscanf(step, "%7[a-z]:%d:%d", kind, &a, &b) != 3) {
        printf("%s: error bad step\n", step);
        return 1;
    }
    uint16_t regs[125];
    uint8_t bits[2000];
    int rc;
    if (strcmp(kind, "rh") == 0 || strcmp(kind, "rir") == 0) {
        rc = strcmp(kind, "rh") == 0 ? modbus_read_registers(ctx, a, b, regs) : modbus_read_input_registers(ctx, a, b, regs);
        if (rc >= 0) {
            printf("%s:", step);
            for (int i = 0; i < rc; ++i)
                printf("%s%u", i ? "," : " ", regs[i]);
            printf("\n");
        }
    } else if (strcmp(kind, "rc") == 0 || strcmp(kind, "ri") == 0) {
        rc = strcmp(kind, "rc") == 0 ? modbus_read_bits(ctx, a, b, bits) : modbus_read_input_bits(ctx, a, b, bits);
        if (rc >= 0) {
            printf("%s:", step);
            for (int i = 0; i < rc; ++i)
                printf("%s%u", i ? "," : " ", bits[i]);
            printf("\n");
        }
    } else if (strcmp(kind, "wc") == 0) {
        rc = modbus_write_bit(ctx, a, b);
        if (rc >= 0)
            printf("%s: ok\n", step);
    } else if (strcmp(kind, "wr") == 0) {
        rc = modbus_write_register(ctx, a, b);
        if (rc >= 0)
            printf("%s: ok\n", step);
    } else {
        printf("%s: error bad step\n", step);
        return 1;
    }
    print_outcome(step, rc);
    fflush(stdout);
    return 0;
}

static int poll_registers(modbus_t *ctx, long count)
{
    uint16_t regs[10];
    long errors = 0;
    const double cpu0 = cpu_seconds();
    const double t0 = now_seconds();
    for (long i = 0; i < count && !stop_requested; ++i)
        if (modbus_read_registers(ctx, 0, 10, regs) != 10)
            ++errors;
    const double seconds = now_seconds() - t0;
    const double cpu = cpu_seconds() - cpu0;
    printf("libmodbus client: %ld transactions in %.3f s, %.1f tx/s, %ld errors, cpu %.3f ms per transaction\n", count,
           seconds, (double)count / seconds, errors, cpu * 1000.0 / (double)count);
    return errors ? 1 : 0;
}

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const char *mode = argv[1];
    const char *device = argv[2];
    int slave = 1, baud = 19200, debug = 0;
    long count = 100;
    int first_step = argc;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(mode, "request") == 0 && argv[i][0] != '-') {
            first_step = i;
            break;
        }
        if (strcmp(argv[i], "-v") == 0) {
            debug = 1;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        if (strcmp(argv[i], "-a") == 0)
            slave = atoi(argv[++i]);
        else if (strcmp(argv[i], "-b") == 0)
            baud = atoi(argv[++i]);
        else if (strcmp(argv[i], "-n") == 0)
            count = atol(argv[++i]);
        else
            return usage();
    }
    /* A server ends on SIGTERM at once (libmodbus restarts its wait after a signal); a client
     * finishes its summary line. */
    if (strcmp(mode, "client") == 0) {
        signal(SIGTERM, on_signal);
        signal(SIGINT, on_signal);
    }

    modbus_t *ctx = modbus_new_rtu(device, baud, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, slave) == -1 || modbus_connect(ctx) == -1) {
        fprintf(stderr, "libmodbus-peer: cannot open %s: %s\n", device, modbus_strerror(errno));
        return 1;
    }
    modbus_set_debug(ctx, debug);
    int rc;
    if (strcmp(mode, "server") == 0)
        rc = serve(ctx);
    else if (strcmp(mode, "client") == 0)
        rc = poll_registers(ctx, count);
    else if (strcmp(mode, "request") == 0) {
        /* The server answers one request at a time; a pause between steps is a PLC's habit. */
        modbus_set_response_timeout(ctx, 2, 0);
        rc = 0;
        for (int i = first_step; i < argc; ++i)
            rc |= run_step(ctx, argv[i]);
    } else
        rc = usage();
    modbus_close(ctx);
    modbus_free(ctx);
    return rc;
}
