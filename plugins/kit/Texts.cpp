/*
 * Builds and takes apart failure texts whose first line is the message and whose remaining lines
 * are a detail, and words errno values and counts in Russian. WithDetail joins the two parts with
 * a newline, and FirstLine and DetailOf split at the first newline, so a message holding a newline
 * of its own would lose its tail to the detail. The functions keep no state between calls.
 */
#include "Texts.h"

#include <cerrno>
#include <cstring>

namespace kit {

std::string WithDetail(const std::string& text, const std::string& detail) {
  return detail.empty() ? text : text + "\n" + detail;
}

// Without a newline, find gives npos and substr then takes the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string DetailOf(const std::string& text) {
  const auto newline = text.find('\n');
  return newline == std::string::npos ? std::string() : text.substr(newline + 1);
}

std::string SystemText(int error) {
  switch (error) {
    case ENOENT: return "нет такого файла или устройства";
    case EACCES:
    case EPERM: return "нет прав доступа";
    case EBUSY: return "устройство занято";
    case EIO: return "ошибка ввода-вывода";
    case ENODEV:
    case ENXIO: return "устройство отключено";
    case ENOTTY: return "устройство не того вида";
    case EAGAIN: return "ресурс временно недоступен";
    case ENOMEM: return "не хватает памяти";
    case ENOSPC: return "нет места на диске";
    case EROFS: return "файловая система только для чтения";
    case EINVAL: return "недопустимый аргумент";
    case EPIPE:
    case ECONNRESET: return "соединение разорвано";
    case ECONNREFUSED: return "соединение отвергнуто";
    case ECONNABORTED: return "соединение прервано";
    case ETIMEDOUT: return "время ожидания истекло";
    case EHOSTUNREACH: return "узел недоступен";
    case ENETUNREACH: return "сеть недоступна";
    case ENETDOWN: return "сеть не работает";
    case EADDRINUSE: return "адрес уже используется";
    case EADDRNOTAVAIL: return "адрес недоступен на этом компьютере";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENOTCONN: return "нет соединения";
    case EINTR: return "вызов прерван";
    default: return "ошибка системы " + std::to_string(error);
  }
}

std::string SystemDetail(int error) {
  return "errno " + std::to_string(error) + ": " + std::strerror(error);
}

// The last two digits choose the noun. 11 to 14 take many whatever their last digit: 112 gives
// tens 1. Otherwise 21 gives units 1 and one, 3 gives few, 20 and 25 give many. The sign is
// dropped only for this choice, so -3 picks few and still prints as -3.
std::string CountText(long long count, const char* one, const char* few, const char* many) {
  const long long n = count < 0 ? -count : count;
  const long long tens = n % 100 / 10, units = n % 10;
  const char* word = tens == 1 || units == 0 || units >= 5 ? many : units == 1 ? one : few;
  return std::to_string(count) + " " + word;
}

std::string Sentence(std::string text) {
  if (text.empty()) return text;
  const char last = text.back();
  // The ellipsis takes several bytes in UTF-8, so it can't be compared with the single last char
  // like the others.
  if (last != '.' && last != '?' && last != '!' && !text.ends_with("…")) text += '.';
  return text;
}

}  // namespace kit
