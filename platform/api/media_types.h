#ifndef API_MEDIA_TYPES_H_
#define API_MEDIA_TYPES_H_

namespace cricket {

enum MediaType {
  MEDIA_TYPE_AUDIO,
  MEDIA_TYPE_VIDEO,
  MEDIA_TYPE_DATA,
  MEDIA_TYPE_UNSUPPORTED,
};

const char* MediaTypeToString(MediaType type);

}  // namespace cricket

#endif  // API_MEDIA_TYPES_H_
