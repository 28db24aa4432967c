// The engine's window thread: the render window, its OpenGL context and its message loop.
#pragma once

#include <cstdint>

#include "platform/window_messages.h"

// Posted to the render window with wParam = the request's number and lParam = the K3DScene.
constexpr uint32_t K3D_RENDER_REQUEST = PLATFORM_WM_USER + 208;

// The completion signals the requesting thread waits on.
inline constexpr const char kInitSignal[] = "K3D_Init";
inline constexpr const char kRenderSignal[] = "K3D_Render";
inline constexpr const char kKillSignal[] = "K3D_Kill";

// Time-outs of the three requests, in milliseconds.
constexpr uint32_t kInitTimeoutMs = 10000;
constexpr uint32_t kRenderTimeoutMs = 5000;
constexpr uint32_t kKillTimeoutMs = 10000;
