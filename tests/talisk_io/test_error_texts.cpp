// The three text tables and their cp1251 form.

#include "cp1251.h"
#include "error_texts.h"

#include <gtest/gtest.h>

namespace talisk::io {
namespace {

// Codes outside the table, such as the gap at -3 or a positive number, give null, and the caller
// has to supply a fallback text.
TEST(ErrorTexts, GeneralTable) {
    const std::pair<std::int32_t, const char*> table[] = {
        {0, "Операция завершилась успешно"},
        {-1, "Неверный аргумент"},
        {-2, "Попытка использовать неинициализированный порт"},
        {-4, "Устройство занято"},
        {-5, "Ошибка открытия устройства"},
        {-6, "Функция не поддерживается"},
        {-7, "Размер буфера слишком мал"},
        {-8, "Передан неверный указатель"},
        {-9, "Значение слишком мало или слишком велико"},
        {-10, "Недопустимое имя параметра"},
        {-100, "Ошибка обмена с прибором"},
        {-101, "Неверный формат данных для запроса"},
        {-102, "Устройство не отвечает"},
        {-103, "Неверная контрольная сумма в принятом пакете"},
        {-104, "Ошибка nErr"},
        {-105, "Ошибка прибора"},
        {-106, "Ошибочный ответ от прибора"},
    };
    for (const auto& [code, text] : table) {
        ASSERT_NE(GeneralText(code), nullptr) << code;
        EXPECT_STREQ(GeneralText(code), text) << code;
    }
    EXPECT_EQ(GeneralText(-3), nullptr);
    EXPECT_EQ(GeneralText(1), nullptr);
}

// Looks up numbers on both sides of the gaps, so an entry shifted by one would be caught. Codes 53
// and 54 share one text.
TEST(ErrorTexts, DeviceErrorTableHasGaps) {
    EXPECT_STREQ(DeviceErrorText(0), "Ошибки обмена отсутствуют");
    EXPECT_STREQ(DeviceErrorText(40), "Не найден дескриптор");
    EXPECT_STREQ(DeviceErrorText(53), DeviceErrorText(54));
    EXPECT_STREQ(DeviceErrorText(70), "В программе стоит заглушка функции RunCOMTask()");
    EXPECT_STREQ(DeviceErrorText(256), "Не открыт порт");
    for (const std::int32_t missing : {9, 20, 32, 42, 47, 64, 71, 255, -1}) {
        EXPECT_EQ(DeviceErrorText(missing), nullptr) << missing;
    }
}

TEST(ErrorTexts, ExceptionTable) {
    EXPECT_STREQ(ExceptionText(0), "Значение заведомо неверно (Вычисление невозможно)");
    // The two spaces in the middle belong to the text; the comparison is exact.
    EXPECT_STREQ(ExceptionText(1), "Попытка записать в параметр  неверное значение.");
    // These codes are sparse: a few small numbers, then separate groups from 0x3000000 and
    // 0x5000000 upwards. The base 0x3000000 itself has no text.
    EXPECT_STREQ(ExceptionText(0x3000002), "У регулятора уставка типа «мощность».");
    EXPECT_STREQ(ExceptionText(0x500000D), "Неверно задан индекс сетевого фильтра");
    for (const std::int32_t missing : {2, 5, 16, 0x3000000, 0x500000E}) {
        EXPECT_EQ(ExceptionText(missing), nullptr) << missing;
    }
}

// The fields are whether a port is open, the last result, the device code and the exception code.
// A closed port overrides everything else. Then -104 consults the device table, -105 the exception
// table, and other results the general one.
TEST(ErrorTexts, DescribeLastResult) {
    const struct {
        LastResultInfo info;
        const char* text;
    } cases[] = {
        {{false, -104, 40, 0}, "Не открыт порт"},
        {{true, -104, 40, 0}, "Не найден дескриптор"},
        {{true, -104, 9, 0}, "Прибор вернул nErr: 9"},
        {{true, -104, -1, 0}, "Прибор вернул nErr: FFFFFFFF"},
        {{true, -105, 0, 12}, "Короткое замыкание."},
        {{true, -105, 0, 0xABC}, "Исключительная ситуация: ABC"},
        {{true, -102, 0, 0}, "Устройство не отвечает"},
        {{true, -3, 0, 0}, "Неизвестная ошибка: -3"},
        {{true, 0, 40, 12}, "Операция завершилась успешно"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeLastResult(c.info), c.text) << c.text;
    }
}

TEST(Cp1251, BytesOfInterfaceTexts) {
    EXPECT_EQ(Utf8ToCp1251("Не открыт порт"),
              "\xCD\xE5\x20\xEE\xF2\xEA\xF0\xFB\xF2\x20\xEF\xEE\xF0\xF2");
    EXPECT_EQ(Utf8ToCp1251("«Ёё№»"), "\xAB\xA8\xB8\xB9\xBB");
    EXPECT_EQ(Utf8ToCp1251("ABC: 09"), "ABC: 09");
    EXPECT_EQ(Utf8ToCp1251("€—"), "\x88\x97");
}

TEST(Cp1251, UnmappableAndMalformedInputBecomesQuestionMarks) {
    // One question mark stands for the whole three-byte character, not one per byte.
    EXPECT_EQ(Utf8ToCp1251("日"), "?");
    // The literal is split because a hexadecimal escape takes in as many digits as follow, and b
    // is one.
    EXPECT_EQ(Utf8ToCp1251("a\xFF"
                           "b"),
              "a?b");
    EXPECT_EQ(Utf8ToCp1251("\xD0"), "?"); // truncated sequence
}

// cp1251 assigns no character to 0x98. It is carried as U+0098, which is C2 98 in UTF-8, so the
// round trip below loses nothing.
TEST(Cp1251, UnassignedByteIsKeptAsItsOwnCodePoint) {
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xC2\x98");
}

TEST(Cp1251, RoundTripOfEveryByte) {
    // Starts at 1, leaving out the zero byte.
    for (int b = 0x01; b < 0x100; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), one) << b;
    }
}

} // namespace
} // namespace talisk::io
