#pragma once

// The library's log lines: tag "Tvout", info for state reports, warning where a
// store goes on another way than usual, error for refusals and failures.

#include "cutils/log.h"

#define TVOUT_LOG_TAG "Tvout"
#define TVOUT_LOGI(...) __android_log_print(ANDROID_LOG_INFO, TVOUT_LOG_TAG, __VA_ARGS__)
#define TVOUT_LOGW(...) __android_log_print(ANDROID_LOG_WARN, TVOUT_LOG_TAG, __VA_ARGS__)
#define TVOUT_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, TVOUT_LOG_TAG, __VA_ARGS__)
