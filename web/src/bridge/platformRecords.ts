// The platform account records the page exchanges with the program's session store and with the platform.

export interface PlatformUser {
  id: string;
  username: string;
  email: string | null;
  displayName: string;
  status: string; // only exactly "active" is usable
  lockReason: string | null;
  forcePasswordChange: boolean;
  points: number;
  createdAt: string;
  // Kept by the page only; the program's store drops them.
  avatarPreset?: string;
  emailVerified?: boolean;
}

export interface PlatformSession {
  apiBaseUrl: string;
  accessToken: string;
  refreshToken: string;
  expiresAt: string; // ISO 8601
  user: PlatformUser;
  remember: boolean; // false: the session ends with the program
}

export interface RememberedPlatformLogin {
  username: string;
  password: string;
}
