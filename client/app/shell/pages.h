// The pages of the client window, one visible at a time.
#pragma once

#include <array>
#include <string_view>

namespace lumenfall::app {

enum class PageId { Home, Room, DeckBuilder, Replays, Profile, Settings, IssueReport, GameTable };

struct PageInfo {
  PageId id;
  std::string_view key;    // "home", "room", "deck-builder", ...
  std::string_view title;  // shown in the frame's header and naming the page content
};

inline constexpr std::array<PageInfo, 8> kPages{{
    {PageId::Home, "home", "首页"},
    {PageId::Room, "room", "房间连接"},
    {PageId::DeckBuilder, "deck-builder", "卡组管理"},
    {PageId::Replays, "replays", "对局回放"},
    {PageId::Profile, "profile", "个人信息管理"},
    {PageId::Settings, "settings", "设置"},
    {PageId::IssueReport, "issue-report", "问题上报"},
    {PageId::GameTable, "game-table", "对局"},
}};

const PageInfo& pageInfo(PageId id);

// The entries of the home page's menu, in the order shown.
struct HomeEntry {
  enum class Kind { Navigate, Exit };
  std::string_view id;
  std::string_view label;
  std::string_view description;
  Kind kind;
  PageId target;  // for Navigate
  bool disabled = false;
  std::string_view disabledReason;
};

inline constexpr std::array<HomeEntry, 7> kHomeEntries{{
    {"room", "房间连接", "连接服务器、创建或加入房间", HomeEntry::Kind::Navigate, PageId::Room},
    {"deck-builder", "卡组管理", "编辑并保存本地卡组", HomeEntry::Kind::Navigate, PageId::DeckBuilder},
    {"replays", "对局回放", "回看已结束的对局记录", HomeEntry::Kind::Navigate, PageId::Replays},
    {"profile", "个人信息管理", "查看与修改个人资料", HomeEntry::Kind::Navigate, PageId::Profile},
    {"exit", "退出", "退出当前会话并关闭桌面客户端", HomeEntry::Kind::Exit, PageId::Home},
    {"settings", "设置", "调整客户端偏好与显示选项", HomeEntry::Kind::Navigate, PageId::Settings},
    {"issue-report", "问题上报", "提交问题描述和本地诊断日志", HomeEntry::Kind::Navigate, PageId::IssueReport},
}};

}  // namespace lumenfall::app
