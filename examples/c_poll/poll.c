/*
 * talisk-poll: reads one parameter of one instrument through libtalisk_io, once a
 * second, and prints each reading. A complete example of using the library from C.
 *
 *   talisk-poll COM ADDRESS NAME KIND [COUNT]
 *
 * COM is the port (1 = COM1, mapped to a device by the port map), ADDRESS the
 * instrument's address (add ":11" for an 11-bit address), NAME the parameter name,
 * KIND one of float24, ieee32, sint, uint; COUNT readings (default 10, 0 = forever).
 */
#include "talisk_io.h"

#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void print_last_error(void) {
    /* The library's texts are code page 1251: convert them for a UTF-8 terminal. */
    char text[TALISK_IO_ERROR_TEXT_SIZE];
    char utf8[TALISK_IO_ERROR_TEXT_SIZE * 2];
    LastErrToStr(text);
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == (iconv_t)-1) {
        fprintf(stderr, "  %s\n", text);
        return;
    }
    char* in = text;
    char* out = utf8;
    size_t in_left = strlen(text);
    size_t out_left = sizeof utf8 - 1;
    iconv(cd, &in, &in_left, &out, &out_left);
    *out = '\0';
    iconv_close(cd);
    fprintf(stderr, "  %s\n", utf8);
}

static int read_once(int address, int address_type, const char* name, const char* kind,
                     double* value) {
    int32_t rc = TALISK_IO_BAD_ARGUMENT;
    if (strcmp(kind, "float24") == 0) {
        float v = 0;
        rc = ReadFloat24(address, address_type, name, &v, -1);
        *value = v;
    } else if (strcmp(kind, "ieee32") == 0) {
        float v = 0;
        int32_t mark = 0;
        rc = ReadIEEE32(address, address_type, name, &v, &mark, -1);
        *value = v;
    } else if (strcmp(kind, "sint") == 0 || strcmp(kind, "uint") == 0) {
        int32_t v = 0;
        rc = kind[0] == 's' ? ReadSInt(address, address_type, name, &v, -1)
                            : ReadUInt(address, address_type, name, &v, -1);
        *value = v;
    }
    return rc;
}

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        fprintf(stderr, "usage: %s COM ADDRESS[:11] NAME float24|ieee32|sint|uint [COUNT]\n",
                argv[0]);
        return 2;
    }
    const int com = atoi(argv[1]);
    const int address = atoi(argv[2]);
    const int address_type = strstr(argv[2], ":11") != NULL;
    const char* name = argv[3];
    const char* kind = argv[4];
    const int count = argc == 6 ? atoi(argv[5]) : 10;
    if (com < 1 || com > TALISK_IO_PORT_COUNT) {
        fprintf(stderr, "COM must be 1..%d\n", TALISK_IO_PORT_COUNT);
        return 2;
    }

    /* 9600 baud, even parity, 8 data bits, 2 stop bits, adapter switches direction. */
    int32_t rc = OpenPort(com - 1, 2, 1, 1, 2, 1);
    if (rc != TALISK_IO_OK) {
        fprintf(stderr, "COM%d: OpenPort failed with %d\n", com, rc);
        print_last_error();
        return 1;
    }
    int failures = 0;
    for (int i = 0; count == 0 || i < count; ++i) {
        double value = 0;
        rc = read_once(address, address_type, name, kind, &value);
        time_t now = time(NULL);
        char stamp[16];
        strftime(stamp, sizeof stamp, "%H:%M:%S", localtime(&now));
        if (rc == TALISK_IO_OK) {
            printf("%s COM%d/%d %s = %.3f\n", stamp, com, address, name, value);
        } else {
            printf("%s COM%d/%d %s: error %d\n", stamp, com, address, name, rc);
            print_last_error();
            ++failures;
        }
        fflush(stdout);
        if (count == 0 || i + 1 < count) {
            struct timespec second = {1, 0};
            nanosleep(&second, NULL);
        }
    }
    ClosePort();
    return failures == 0 ? 0 : 1;
}
