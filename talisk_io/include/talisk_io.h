#pragma once

/*
 * talisk_io: the device I/O library.
 *
 * A flat C interface: every function returns an int32 result code (0 success,
 * negative failure; LastErrToStr explains it) unless stated otherwise, takes
 * 32-bit arguments and writes its outputs into buffers that belong to the caller.
 * Texts crossing this interface (parameter names, error texts, clock texts) are
 * zero-terminated code page 1251 strings.
 *
 * Most functions work on the calling thread's current port, chosen by OpenPort,
 * LN7_Open, SelectPort (API mode) or RS485ToThread (thread mode).
 *
 * Build against the installed library with pkg-config: talisk_io.
 */

#include <stdint.h>

/* Version of this interface (and of libtalisk_io.so.MAJOR). */
#define TALISK_IO_VERSION_MAJOR 1
#define TALISK_IO_VERSION_MINOR 0
#define TALISK_IO_VERSION_PATCH 0
#define TALISK_IO_VERSION "1.0.0"

/* The only symbols the library makes visible. */
#define TALISK_IO_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of caller-owned buffers. */
enum {
    TALISK_IO_ERROR_TEXT_SIZE = 300, /* LastErrToStr */
    TALISK_IO_DATA_BUFFER_SIZE = 15, /* data field of TaliskIO and Listen */
    TALISK_IO_CLOCK_TEXT_SIZE = 23,  /* ReadRTC and GetBufferRTC */
    TALISK_IO_MAX_NAME_LENGTH = 32,  /* parameter names, terminator excluded */
    TALISK_IO_PORT_COUNT = 256,      /* port numbers 0..255, port n is COM n+1 */
    TALISK_IO_MAX_RETRIES = 20       /* upper limit of SetMaxRetriesGlobal */
};

/* Result codes. */
enum {
    TALISK_IO_OK = 0,
    TALISK_IO_BAD_ARGUMENT = -1,
    TALISK_IO_NO_PORT = -2,
    TALISK_IO_PORT_BUSY = -4,
    TALISK_IO_OPEN_FAILED = -5,
    TALISK_IO_NOT_SUPPORTED = -6,
    TALISK_IO_BUFFER_TOO_SMALL = -7,
    TALISK_IO_BAD_POINTER = -8,
    TALISK_IO_VALUE_OUT_OF_RANGE = -9,
    TALISK_IO_BAD_NAME = -10,
    TALISK_IO_EXCHANGE_FAILED = -100,
    TALISK_IO_BAD_DATA = -101,
    TALISK_IO_NO_ANSWER = -102,
    TALISK_IO_BAD_CRC = -103,
    TALISK_IO_DEVICE_ERROR = -104,
    TALISK_IO_DEVICE_EXCEPTION = -105,
    TALISK_IO_BAD_ANSWER = -106
};

/* Marker of an invalid LN7 reading. */
#define TALISK_IO_LN7_INVALID (-300.0f)

/* ---- Ports and exchange ---- */

/* speed 0..8 = 2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200 (other: 9600);
 * parity 0 none, 1 even, 2 odd; dataBits 0 = 7, 1 = 8; stopBits 0 = 1, 1 = 1.5, 2 = 2;
 * converter 1 automatic direction, 0 RTS-keyed, 2 DTR-keyed. */
TALISK_IO_API int32_t OpenPort(int32_t port, int32_t speed, int32_t parity, int32_t dataBits,
                               int32_t stopBits, int32_t converter);
TALISK_IO_API int32_t SetupPort(int32_t port, int32_t speed, int32_t parity, int32_t dataBits,
                                int32_t stopBits, int32_t converter);
TALISK_IO_API int32_t ClosePort(void);

/* ---- Typed parameter access (addressType 0 = 8-bit, other = 11-bit; index -1 = none) ---- */

TALISK_IO_API int32_t ReadSInt(int32_t address, int32_t addressType, const char* name,
                               int32_t* value, int32_t index);
TALISK_IO_API int32_t ReadUInt(int32_t address, int32_t addressType, const char* name,
                               int32_t* value, int32_t index);
TALISK_IO_API int32_t WriteByte(int32_t address, int32_t addressType, const char* name,
                                int32_t value, int32_t index);
TALISK_IO_API int32_t WriteWord(int32_t address, int32_t addressType, const char* name,
                                int32_t value, int32_t index);
TALISK_IO_API int32_t ReadFloat24(int32_t address, int32_t addressType, const char* name,
                                  float* value, int32_t index);
TALISK_IO_API int32_t WriteFloat24(int32_t address, int32_t addressType, const char* name,
                                   float value, int32_t index);
TALISK_IO_API int32_t ReadIEEE32(int32_t address, int32_t addressType, const char* name,
                                 float* value, int32_t* timeMark, int32_t index);
TALISK_IO_API int32_t WriteIEEE32(int32_t address, int32_t addressType, const char* name,
                                  float value, int32_t index);
TALISK_IO_API int32_t ReadStoredDotS(int32_t address, int32_t addressType, const char* name,
                                     float* value, int32_t index);
TALISK_IO_API int32_t ReadStoredDotU(int32_t address, int32_t addressType, const char* name,
                                     float* value, int32_t index);
TALISK_IO_API int32_t ReadStoredDotEx(int32_t address, int32_t addressType, const char* name,
                                      float* value, int32_t* point, int32_t index);
TALISK_IO_API int32_t WriteStoredDotS(int32_t address, int32_t addressType, const char* name,
                                      float value, int32_t index);
TALISK_IO_API int32_t WriteStoredDotEx(int32_t address, int32_t addressType, const char* name,
                                       float value, int32_t point, int32_t index);
TALISK_IO_API int32_t ReadJeBCD(int32_t address, int32_t addressType, const char* name,
                                float* value);
TALISK_IO_API int32_t ReadWf3BCD(int32_t address, int32_t addressType, const char* name,
                                 int32_t* value);
TALISK_IO_API int32_t ReadDTMR(int32_t address, int32_t addressType, int32_t* hours,
                               int32_t* minutes, int32_t* seconds, int32_t* milliseconds);
/* text: at least TALISK_IO_CLOCK_TEXT_SIZE bytes */
TALISK_IO_API int32_t ReadRTC(int32_t address, int32_t addressType, char* text);
TALISK_IO_API int32_t WriteCSET(int32_t address, int32_t addressType, int32_t value);

/* ---- Buffer decoders: no port; result = bytes used or a negative code ---- */

TALISK_IO_API int32_t GetBufferByte(const uint8_t* data, int32_t length, char* value);
TALISK_IO_API int32_t GetBufferWord(const uint8_t* data, int32_t length, uint16_t* value);
TALISK_IO_API int32_t GetBufferSInt(const uint8_t* data, int32_t length, int32_t* value);
TALISK_IO_API int32_t GetBufferUInt(const uint8_t* data, int32_t length, int32_t* value);
TALISK_IO_API int32_t GetBufferFloat24(const uint8_t* data, int32_t length, float* value);
TALISK_IO_API int32_t GetBufferIEEE32(const uint8_t* data, int32_t length, float* value);
TALISK_IO_API int32_t GetBufferStoredDotS(const uint8_t* data, int32_t length, float* value);
TALISK_IO_API int32_t GetBufferStoredDotU(const uint8_t* data, int32_t length, float* value);
TALISK_IO_API int32_t GetBufferJeBCD(const uint8_t* data, int32_t length, float* value);
TALISK_IO_API int32_t GetBufferWf3BCD(const uint8_t* data, int32_t length, int32_t* value);
/* text: at least TALISK_IO_CLOCK_TEXT_SIZE bytes */
TALISK_IO_API int32_t GetBufferRTC(const uint8_t* data, int32_t length, char* text);
TALISK_IO_API int32_t GetBufferDTMR(const uint8_t* data, int32_t length, int32_t* hours,
                                    int32_t* minutes, int32_t* seconds, int32_t* milliseconds);

/* ---- Library state and errors ---- */

/* mode 0 = thread mode (initial), 1 = API mode; switching closes every open port. */
TALISK_IO_API int32_t SetApiMode(int32_t mode);
TALISK_IO_API int32_t SelectPort(int32_t port);
TALISK_IO_API int32_t SetMaxRetriesGlobal(int32_t count);
TALISK_IO_API int32_t GetMaxRetriesGlobal(void);
TALISK_IO_API int32_t SetTimeout(int32_t milliseconds);
TALISK_IO_API int32_t GetTimeout(void);
TALISK_IO_API int32_t SetDbgIndication(int32_t flags);
/* buffer: at least TALISK_IO_ERROR_TEXT_SIZE bytes; null does nothing. */
TALISK_IO_API void LastErrToStr(char* buffer);
TALISK_IO_API int32_t GetDeviceLastErr(void);
TALISK_IO_API int32_t GetExtendedLastErr(void);

/* ---- LN7 converter (channel 0..7; outputs written only on success) ---- */

TALISK_IO_API int32_t LN7_Open(int32_t port);
TALISK_IO_API int32_t LN7_Close(void);
TALISK_IO_API int32_t LN7_ReadHd70(int32_t channel, int32_t speed, float* v1, float* v2, float* v3,
                                   float* v4);
TALISK_IO_API int32_t LN7_ReadGL41(int32_t channel, float* v1, float* v2, float* v3, float* v4,
                                   float* v5, float* v6, float* v7, int32_t* word8);
TALISK_IO_API int32_t LN7_ReadGL42(int32_t channel, float* v1, float* v2, float* v3, float* v4,
                                   float* v5, float* v6, float* v7, float* v8, float* v9,
                                   float* v10, float* v11, float* v12);
TALISK_IO_API int32_t LN7_ReadGL43(int32_t channel, float* v1, float* v2, float* v3, float* v4,
                                   float* v5, float* v6, float* v7, float* v8, float* v9,
                                   float* v10, float* v11, float* v12);
TALISK_IO_API int32_t LN7_ReadGL44_ZN20_T_and_U(int32_t channel, float* v1, float* v2, float* v3,
                                                float* v4, float* v5, float* v6, float* v7,
                                                float* v8, float* v9, float* v10, float* v11,
                                                float* v12, float* v13, float* v14, float* v15,
                                                float* v16);
TALISK_IO_API int32_t LN7_ReadZN20_IU(int32_t channel, int32_t speed, float* v1, float* v2,
                                      float* v3, float* v4, float* v5, float* v6, float* v7,
                                      float* v8, float* v9, float* v10, float* v11, float* v12,
                                      float* v13, float* v14, float* v15, float* v16, float* v17,
                                      float* v18, float* v19, float* v20, float* v21, float* v22,
                                      float* v23, float* v24);
TALISK_IO_API int32_t LN7_ReadZN20_trp(int32_t channel, int32_t speed, float* v1, float* v2,
                                       float* v3, float* v4, float* v5, float* v6, float* v7,
                                       float* v8, float* v9, float* v10, float* v11, float* v12,
                                       float* v13, float* v14, float* v15, float* v16, float* v17,
                                       float* v18, float* v19, float* v20, float* v21, float* v22,
                                       float* v23, float* v24);
TALISK_IO_API int32_t LN7_ReadZN20_res(int32_t channel, int32_t speed, float* v1, float* v2,
                                       float* v3, float* v4, float* v5, float* v6, float* v7,
                                       float* v8, float* v9, float* v10, float* v11, float* v12,
                                       float* v13, float* v14, float* v15, float* v16, float* v17,
                                       float* v18, float* v19, float* v20, float* v21, float* v22,
                                       float* v23, float* v24);

/* ---- Raw request, Listen and thread hand-over ---- */

/* requestFlag non-zero = read request. data: at least TALISK_IO_DATA_BUFFER_SIZE bytes;
 * *length in: request data bytes (0..15), out: data bytes placed in data. */
TALISK_IO_API int32_t TaliskIO(int32_t address, int32_t addressType, int32_t requestFlag,
                               const char* name, uint8_t* data, int32_t* length);
/* Receives one frame without sending. Null outputs are skipped except data and length. */
TALISK_IO_API int32_t Listen(int32_t unused, int16_t* hash, int32_t* requestBit, int32_t* address,
                             uint8_t* data, int32_t* length);
/* Thread mode: lets go of the calling thread's port; returns its handle value or 0. */
TALISK_IO_API int32_t RS485FromThread(void);
/* Thread mode: takes a port handed out by RS485FromThread. */
TALISK_IO_API int32_t RS485ToThread(int32_t handle);

/* ---- Extensions: beyond the 57 functions above ---- */

enum {
    TALISK_IO_DIAGNOSIS_SIZE = 1024 /* GetPortDiagnosis: room for every finding */
};

/* Why the calling thread's last OpenPort, SetupPort or LN7_Open could not open its port,
 * and what was wrong with the port map on the way. One finding per line ('\n' between
 * them), cp1251, zero-terminated, for example:
 *   COM1 (/dev/ttyUSB0): нет такого устройства
 *   COM2 (/dev/ttyS1): нет прав доступа: добавьте пользователя в группу dialout
 *   COM3 (/dev/ttyUSB1): порт открыт другой программой (pid 4242, minicom)
 *   COM1: карта портов /home/op/ports.conf из TALISK_PORTS не читается: нет такого файла
 *   /etc/talisk/ports.conf:7: строка не понята: 'COM4 /dev/ttyUSB2' (...)
 * The open's own result code and LastErrToStr stay as documented; this explains them.
 * The findings last until the thread's next open attempt.
 * Returns the length of the text, 0 when there is nothing to report (the last open
 * succeeded with a sound port map, or this thread tried none), TALISK_IO_BAD_POINTER for a
 * null buffer, TALISK_IO_BAD_ARGUMENT for a size below 1, TALISK_IO_BUFFER_TOO_SMALL when
 * the text does not fit (its first size - 1 bytes are written, zero-terminated). */
TALISK_IO_API int32_t GetPortDiagnosis(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif
