/*
 * talisk-poll: reads one parameter of one instrument through libtalisk_io, once a
 * second, and prints each reading. A complete example of using the library from C.
 *
 *   talisk-poll [--line 9600,E,8,2] [--converter auto|rts|dtr] COM ADDRESS[:11] NAME KIND [COUNT]
 *
 * Exit status: 0 every reading succeeded, 1 some reading failed, 2 a bad command line,
 * 3 the port did not open.
 */
#include "talisk_io.h"

#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifndef TALISK_VERSION
/* Stands in when the build defines no version, so --version still prints a line. */
#define TALISK_VERSION "?"
#endif

enum { EXIT_READING_FAILED = 1, EXIT_USAGE = 2, EXIT_NOT_OPEN = 3 };

static const char* program = "talisk-poll";

static void usage(FILE* out) {
    fprintf(
        out,
        "Использование: %s [ПАРАМЕТРЫ] COM АДРЕС[:11] ИМЯ ТИП [ЧИСЛО]\n"
        "Читает параметр ИМЯ прибора через libtalisk_io раз в секунду и печатает каждое\n"
        "значение.\n"
        "\n"
        "  COM      номер порта, 1..256 (1 = COM1); устройство порта берётся из карты\n"
        "           портов (TALISK_PORTS, ~/.config/talisk/ports.conf, /etc/talisk/ports.conf):\n"
        "           путь к устройству или сервер в сети, tcp:УЗЕЛ:ПОРТ или rfc2217:УЗЕЛ:ПОРТ\n"
        "  АДРЕС    адрес прибора 0..255; с окончанием :11 — 11-битный адрес 0..2047\n"
        "  ИМЯ      имя параметра, например rEAd или PV (до 32 символов)\n"
        "  ТИП      float24, ieee32, sint или uint\n"
        "  ЧИСЛО    сколько раз прочитать: по умолчанию 10, 0 — пока не прервут\n"
        "\n"
        "Параметры:\n"
        "  -l, --line НАСТРОЙКИ   скорость, чётность, биты данных и стоповые биты через\n"
        "                         запятую, по умолчанию 9600,E,8,2; скорость 2400, 4800,\n"
        "                         9600, 14400, 19200, 28800, 38400, 57600 или 115200,\n"
        "                         чётность N, E или O, биты данных 7 или 8, стоповые\n"
        "                         биты 1, 1.5 или 2\n"
        "  -c, --converter СПОСОБ как переключается передатчик RS-485: auto — адаптер\n"
        "                         сам (по умолчанию), rts — линией RTS, dtr — линией DTR\n"
        "  -h, --help             эта справка\n"
        "  -V, --version          версия программы и библиотеки\n"
        "\n"
        "Код выхода: 0 — все чтения удались, 1 — хотя бы одно не удалось, 2 — ошибка в\n"
        "командной строке, 3 — порт не открылся.\n",
        program);
}

/* One line per fault, on stderr, with the way to the help. */
static int usage_error(const char* format, const char* detail) {
    fprintf(stderr, "%s: ", program);
    /* The format must hold exactly one %s, which detail fills. Text from the command line goes in
       as detail and not as format, so a percent sign in it is printed as it is. */
    fprintf(stderr, format, detail);
    fprintf(stderr, "\nСправка: %s --help\n", program);
    /* Returned so that main can report and leave in one statement; the parse functions drop it and
       return 0 instead. */
    return EXIT_USAGE;
}

/* The library's texts are code page 1251: converted for a UTF-8 terminal. */
static void print_cp1251(FILE* out, const char* prefix, const char* text) {
    /* A Cyrillic letter takes one byte in code page 1251 and two in UTF-8, hence the doubled size. */
    char utf8[TALISK_IO_DIAGNOSIS_SIZE * 2];
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    /* The unconverted text is the fallback: it is printed if the converter cannot be opened or the
       conversion fails. */
    const char* shown = text;
    if (cd != (iconv_t)-1) {
        char* in = (char*)text;
        char* out_text = utf8;
        size_t in_left = strlen(text);
        /* One byte is held back, because iconv does not write the terminating zero. */
        size_t out_left = sizeof utf8 - 1;
        /* iconv fails on a byte it cannot convert and on a full output buffer. Only a complete
           conversion replaces the fallback, so half a text is not shown. */
        if (iconv(cd, &in, &in_left, &out_text, &out_left) != (size_t)-1) {
            *out_text = '\0';
            shown = utf8;
        }
        iconv_close(cd);
    }
    /* One line per finding, each with the prefix. */
    while (*shown != '\0') {
        /* "a\nb" gives two prefixed lines. A newline at the very end adds no empty line, and an
           empty text prints nothing, not even the prefix. */
        const char* end = strchr(shown, '\n');
        const int length = end != NULL ? (int)(end - shown) : (int)strlen(shown);
        fprintf(out, "%s%.*s\n", prefix, length, shown);
        shown += length + (end != NULL ? 1 : 0);
    }
}

/* Whole decimal number in [low, high] taking all of text. */
static int parse_number(const char* text, long low, long high, long* value) {
    char* end = NULL;
    /* strtol sets errno on overflow but does not clear it on success, so an old error would
       otherwise look like a new one. */
    errno = 0;
    /* strtol would read an empty text as 0 and accept a leading plus or space, so these are turned
       down first. A minus sign passes on to strtol, and the range then refuses -5, as the callers
       here use no negative lower limit. */
    if (text[0] == '\0' || text[0] == '+' || text[0] == ' ') {
        return 0;
    }
    const long v = strtol(text, &end, 10);
    /* errno catches a number too large for long, and *end catches trailing text: "12x" stops at
       the x. The caller's value is written only after all the checks. */
    if (errno != 0 || *end != '\0' || v < low || v > high) {
        return 0;
    }
    *value = v;
    return 1;
}

/* Codes of OpenPort's settings. */
struct line_settings {
    /* Index into speeds, not the rate itself: 9600 is 2. */
    int speed;
    /* 0 is none, 1 even, 2 odd. */
    int parity;
    /* 0 is seven bits, 1 is eight. */
    int data_bits;
    /* 0 is 1 stop bit, 1 is 1.5, 2 is 2. */
    int stop_bits;
    /* 0 switches by RTS, 1 leaves it to the adapter, 2 switches by DTR. */
    int converter;
};

/* The position is the code handed to OpenPort, so a rate put in the middle would change the codes
   of those after it. */
static const long speeds[] = {2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200};

/* "9600,E,8,2" -> codes; 0 with a message when a part is wrong. */
static int parse_line(const char* text, struct line_settings* settings) {
    char copy[64];
    char* parts[4];
    int count = 0;
    /* Keeps the strcpy below inside copy, which holds 63 characters and the terminating zero. */
    if (strlen(text) >= sizeof copy) {
        usage_error("неверные настройки линии «%s»: ожидается, например, 9600,E,8,2", text);
        return 0;
    }
    strcpy(copy, text);
    /* Cuts copy in place by writing a zero over a comma. The parts are pointers into copy and are
       good only until this function returns. */
    for (char* part = copy; count < 4; ++count) {
        parts[count] = part;
        char* comma = strchr(part, ',');
        if (comma == NULL) {
            /* break skips the loop's own increment, so the last part is counted here. "9600,E,8"
               therefore ends with 3 and is refused below. */
            ++count;
            break;
        }
        *comma = '\0';
        part = comma + 1;
    }
    if (count != 4 || strchr(parts[3], ',') != NULL) {
        usage_error("неверные настройки линии «%s»: ожидается, например, 9600,E,8,2", text);
        return 0;
    }
    long speed = 0;
    /* -1 stands for no match, because 0 is a real code, that of 2400. */
    settings->speed = -1;
    /* The wide range only weeds out what is no number; the table decides which rates are accepted.
       Either way a bad rate gets the same message. */
    if (parse_number(parts[0], 1, 1000000, &speed)) {
        for (int i = 0; i < (int)(sizeof speeds / sizeof speeds[0]); ++i) {
            if (speeds[i] == speed) {
                settings->speed = i;
            }
        }
    }
    if (settings->speed < 0) {
        usage_error("скорость «%s» не поддерживается: 2400, 4800, 9600, 14400, 19200, 28800, "
                    "38400, 57600 или 115200",
                    parts[0]);
        return 0;
    }
    const char* parity = parts[1];
    if (strcmp(parity, "N") == 0 || strcmp(parity, "n") == 0) {
        settings->parity = 0;
    } else if (strcmp(parity, "E") == 0 || strcmp(parity, "e") == 0) {
        settings->parity = 1;
    } else if (strcmp(parity, "O") == 0 || strcmp(parity, "o") == 0) {
        settings->parity = 2;
    } else {
        usage_error("чётность «%s» не поддерживается: N, E или O", parity);
        return 0;
    }
    if (strcmp(parts[2], "7") == 0 || strcmp(parts[2], "8") == 0) {
        settings->data_bits = parts[2][0] == '7' ? 0 : 1;
    } else {
        usage_error("число битов данных «%s» не поддерживается: 7 или 8", parts[2]);
        return 0;
    }
    if (strcmp(parts[3], "1") == 0) {
        settings->stop_bits = 0;
    } else if (strcmp(parts[3], "1.5") == 0) {
        settings->stop_bits = 1;
    } else if (strcmp(parts[3], "2") == 0) {
        settings->stop_bits = 2;
    } else {
        usage_error("число стоповых битов «%s» не поддерживается: 1, 1.5 или 2", parts[3]);
        return 0;
    }
    return 1;
}

/* Leaves the converter as it was when the word is unknown. */
static int parse_converter(const char* text, int* converter) {
    if (strcmp(text, "auto") == 0) {
        *converter = 1;
    } else if (strcmp(text, "rts") == 0) {
        *converter = 0;
    } else if (strcmp(text, "dtr") == 0) {
        *converter = 2;
    } else {
        usage_error("неизвестный способ переключения «%s»: auto, rts или dtr", text);
        return 0;
    }
    return 1;
}

/* The order is tied to the names in parse_kind, which casts an index straight to this type. */
enum kind { KIND_FLOAT24, KIND_IEEE32, KIND_SINT, KIND_UINT };

/* Exact, case-sensitive match. On failure the message is already printed and kind stays unset, so
   the caller must not read it. */
static int parse_kind(const char* text, enum kind* kind) {
    static const char* const names[] = {"float24", "ieee32", "sint", "uint"};
    for (int i = 0; i < 4; ++i) {
        if (strcmp(text, names[i]) == 0) {
            *kind = (enum kind)i;
            return 1;
        }
    }
    usage_error("неизвестный тип «%s»: float24, ieee32, sint или uint", text);
    return 0;
}

/* "16" -> 16, 8-bit; "1000:11" -> 1000, 11-bit. */
static int parse_address(const char* text, int* address, int* address_type) {
    char number[16];
    const char* suffix = strchr(text, ':');
    const size_t length = suffix != NULL ? (size_t)(suffix - text) : strlen(text);
    long value = 0;
    *address_type = suffix != NULL;
    /* Anything after the colon other than 11 is refused, and the digits have to fit in number with
       a terminating zero, 15 at most. */
    int ok = (suffix == NULL || strcmp(suffix, ":11") == 0) && length < sizeof number;
    if (ok) {
        memcpy(number, text, length);
        number[length] = '\0';
        /* The suffix chooses the range: "300" is refused, "300:11" is accepted. A bare ":11"
           leaves an empty number, which parse_number turns down. */
        ok = parse_number(number, 0, *address_type ? 2047 : 255, &value);
    }
    if (!ok) {
        usage_error(
            "адрес «%s» не понят: ожидается число 0..255 или число 0..2047 с окончанием :11", text);
        return 0;
    }
    *address = (int)value;
    return 1;
}

/* One reading, printed as the kind's own number: integers as integers. */
static int32_t read_and_format(int address, int address_type, const char* name, enum kind kind,
                               char* text, size_t size) {
    /* Gives rc a value even if kind matched no case below. */
    int32_t rc = TALISK_IO_BAD_ARGUMENT;
    float f = 0;
    int32_t i = 0;
    int32_t mark = 0;
    switch (kind) {
    case KIND_FLOAT24:
        rc = ReadFloat24(address, address_type, name, &f, -1);
        break;
    case KIND_IEEE32:
        /* The call also fills mark, which is not used further. */
        rc = ReadIEEE32(address, address_type, name, &f, &mark, -1);
        break;
    case KIND_SINT:
        rc = ReadSInt(address, address_type, name, &i, -1);
        break;
    case KIND_UINT:
        rc = ReadUInt(address, address_type, name, &i, -1);
        break;
    }
    /* The text is made even after a failed read, from the zeros set above if nothing was stored;
       main prints it only when rc is good. */
    if (kind == KIND_SINT || kind == KIND_UINT) {
        snprintf(text, size, "%ld", (long)i);
    } else {
        /* Up to seven significant digits without trailing zeros: 21.5 stays 21.5, and 1234567.75
           becomes 1234568. */
        snprintf(text, size, "%.7g", (double)f);
    }
    return rc;
}

/* Checks the whole command line before opening the port, so a bad argument ends the program
   without touching the device. Then it reads in a loop, counts the failures and turns them into
   the exit status. */
int main(int argc, char** argv) {
    struct line_settings settings = {2, 1, 1, 2, 1}; /* 9600,E,8,2, automatic direction */
    const char* positional[5];
    int positional_count = 0;
    int options_done = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        /* A lone "-" counts as a positional argument, and so does whatever follows "--". Without
           "--", an argument such as -5 is taken for an unknown option. */
        if (options_done || arg[0] != '-' || arg[1] == '\0') {
            /* Tested before the store, since positional has room for five. */
            if (positional_count == 5) {
                return usage_error("лишний аргумент «%s»", arg);
            }
            positional[positional_count++] = arg;
        } else if (strcmp(arg, "--") == 0) {
            options_done = 1;
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            usage(stdout);
            return 0;
        } else if (strcmp(arg, "-V") == 0 || strcmp(arg, "--version") == 0) {
            printf("%s %s (talisk_io %s)\n", program, TALISK_VERSION, TALISK_IO_VERSION);
            return 0;
        } else if (strcmp(arg, "-l") == 0 || strcmp(arg, "--line") == 0 || strcmp(arg, "-c") == 0 ||
                   strcmp(arg, "--converter") == 0) {
            if (i + 1 == argc) {
                return usage_error("у параметра %s нет значения", arg);
            }
            const int is_line = strcmp(arg, "-l") == 0 || strcmp(arg, "--line") == 0;
            /* Steps over the value, so the loop does not take it for an argument of its own, even
               if it begins with a dash. */
            const char* value = argv[++i];
            if (!(is_line ? parse_line(value, &settings)
                          : parse_converter(value, &settings.converter))) {
                /* The parser has already printed its message, so only the status is left to
                   return. */
                return EXIT_USAGE;
            }
        } else {
            return usage_error("неизвестный параметр «%s»", arg);
        }
    }
    if (positional_count < 4) {
        /* There is no detail to quote here, so the message itself goes in as the detail. */
        return usage_error("%s", "нужно указать COM, АДРЕС, ИМЯ и ТИП");
    }

    long com = 0;
    if (!parse_number(positional[0], 1, TALISK_IO_PORT_COUNT, &com)) {
        return usage_error("номер порта «%s» не понят: ожидается число от 1 до 256", positional[0]);
    }
    int address = 0;
    int address_type = 0;
    if (!parse_address(positional[1], &address, &address_type)) {
        return EXIT_USAGE;
    }
    const char* name = positional[2];
    if (name[0] == '\0' || strlen(name) > TALISK_IO_MAX_NAME_LENGTH) {
        return usage_error("имя параметра «%s» должно быть длиной от 1 до 32 символов", name);
    }
    enum kind kind;
    if (!parse_kind(positional[3], &kind)) {
        return EXIT_USAGE;
    }
    long count = 10;
    /* The fifth argument is read only if it was given, as positional[4] is unset otherwise;
       without it count stays 10. Zero is allowed and means no end. */
    if (positional_count == 5 && !parse_number(positional[4], 0, 1000000000L, &count)) {
        return usage_error("число чтений «%s» не понято: ожидается целое число от 0",
                           positional[4]);
    }

    char diagnosis[TALISK_IO_DIAGNOSIS_SIZE];
    /* Ports are numbered from 0 here, so COM1 is passed as 0. */
    int32_t rc = OpenPort((int32_t)com - 1, settings.speed, settings.parity, settings.data_bits,
                          settings.stop_bits, settings.converter);
    /* Asked for after success as well as failure: the text explains a port that did not open, or
       becomes a warning for one that did. */
    const int32_t found = GetPortDiagnosis(diagnosis, sizeof diagnosis);
    if (rc != TALISK_IO_OK) {
        if (found != 0) {
            print_cp1251(stderr, "talisk-poll: ", diagnosis);
        } else {
            fprintf(stderr, "%s: порт COM%ld не открыт (код %ld)\n", program, com, (long)rc);
        }
        return EXIT_NOT_OPEN;
    }
    if (found != 0) {
        /* Port map problems that did not stop this port from opening. */
        print_cp1251(stderr, "talisk-poll: предупреждение: ", diagnosis);
    }

    int failures = 0;
    /* With count 0 the loop has no end of its own and runs until the program is interrupted. */
    for (long i = 0; count == 0 || i < count; ++i) {
        char value[32];
        rc = read_and_format(address, address_type, name, kind, value, sizeof value);
        time_t now = time(NULL);
        char stamp[16];
        strftime(stamp, sizeof stamp, "%H:%M:%S", localtime(&now));
        if (rc == TALISK_IO_OK) {
            /* Prints the address as it was typed, so an 11-bit one keeps its :11. */
            printf("%s COM%ld/%s %s = %s\n", stamp, com, positional[1], name, value);
        } else {
            char text[TALISK_IO_ERROR_TEXT_SIZE];
            char prefix[128];
            LastErrToStr(text);
            snprintf(prefix, sizeof prefix, "%s COM%ld/%s %s: ошибка %ld: ", stamp, com,
                     positional[1], name, (long)rc);
            print_cp1251(stdout, prefix, text);
            /* A failed reading does not stop the loop; it only changes the exit status, so one
               failure in ten readings gives 1. */
            ++failures;
        }
        /* Output to a pipe or a file is buffered in blocks; the flush makes each reading appear at
           once. */
        fflush(stdout);
        /* Pauses only between readings: three readings make two pauses. The second is added to the
           time the read itself takes. */
        if (count == 0 || i + 1 < count) {
            struct timespec second = {1, 0};
            nanosleep(&second, NULL);
        }
    }
    ClosePort();
    return failures == 0 ? 0 : EXIT_READING_FAILED;
}
