// The account menu of the top bar: the profile dialog, the (inactive) device list entry and signing out.

import { ChevronDown, LogOut, UserRound } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { navigationAllowed } from "../../state/actions/navigation";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { Avatar } from "./Avatar";
import { DEFAULT_AVATAR } from "./avatars";
import { ProfileDialog } from "./ProfileDialog";
import { useDismissal } from "./useDismissal";
import "./panels.css";

export function AccountMenu() {
  const { account, page, logout } = useApp();
  const user = account.session?.user;
  const [open, setOpen] = useState(false);
  const [profileOpen, setProfileOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const profileWasOpen = useRef(false);
  useDismissal(open, area, () => setOpen(false));

  // The focus goes back to the trigger when the profile dialog closes.
  useEffect(() => {
    if (profileWasOpen.current && !profileOpen) trigger.current?.focus();
    profileWasOpen.current = profileOpen;
  }, [profileOpen]);

  // Nobody to show a profile of any more.
  if (!user && profileOpen) setProfileOpen(false);

  if (!user) return null;

  const signOut = () => {
    setOpen(false);
    if (!navigationAllowed(window, { from: page, to: null, reason: "logout" })) return;
    logout().catch((error) => console.warn("Sign-out failed:", errorText(error)));
  };

  return (
    <div className="vl-account" ref={area}>
      <button ref={trigger} type="button" className="vl-account__trigger" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        <Avatar preset={user.avatarPreset} size={26} />
        <span className="vl-account__name">{user.displayName || user.username}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open ? (
        <div className="vl-account__menu" role="menu">
          <div className="vl-account__who">
            <strong>{user.username}</strong>
            <span>账号 {user.id}</span>
          </div>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              setProfileOpen(true);
            }}
          >
            <UserRound size={15} aria-hidden="true" />
            账户资料
          </button>
          <button type="button" role="menuitem" onClick={signOut}>
            <LogOut size={15} aria-hidden="true" />
            退出登录
          </button>
        </div>
      ) : null}
      {profileOpen ? <ProfileDialog initialAvatar={user.avatarPreset || DEFAULT_AVATAR} onClose={() => setProfileOpen(false)} /> : null}
    </div>
  );
}
