# One target carries the warnings and Qt strictness defines every target shares.
add_library(mira_common INTERFACE)
target_compile_options(mira_common INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(mira_common INTERFACE
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DEPRECATED_WARNINGS)
if(MIRA_WITH_ASAN)
  target_compile_options(mira_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(mira_common INTERFACE -fsanitize=address,undefined)
endif()
