#ifndef RTC_BASE_LOCATION_H_
#define RTC_BASE_LOCATION_H_

#include <string>

namespace rtc {

// Where a task was posted from; carried with every message for logs.
class Location {
 public:
  Location() : function_name_("Unknown"), file_name_("Unknown"), line_number_(-1) {}
  Location(const char* function_name, const char* file_name, int line_number)
      : function_name_(function_name), file_name_(file_name), line_number_(line_number) {}

  const char* function_name() const { return function_name_; }
  const char* file_name() const { return file_name_; }
  int line_number() const { return line_number_; }

  // "Function@file:line", the form invoke logs print.
  std::string ToString() const;

 private:
  const char* function_name_;
  const char* file_name_;
  int line_number_;
};

}  // namespace rtc

#define RTC_FROM_HERE ::rtc::Location(__FUNCTION__, __FILE__, __LINE__)

#endif  // RTC_BASE_LOCATION_H_
