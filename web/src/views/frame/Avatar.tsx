// A preset avatar drawn as a small face on a rounded square.

import { useId } from "react";
import { avatarLook } from "./avatars";

const HAIR_SHAPES = [
  "M10 15c0-6 4-9 10-9s10 3 10 9c-2-3-5-4-10-4s-8 1-10 4z", // short
  "M9 17c0-7 5-11 11-11s11 4 11 11v6c-1-5-2-8-4-10-4 2-10 2-14 0-2 2-3 5-4 10z", // long
  "M10 14c1-5 5-8 10-8s9 3 10 8c-3-1-6-3-8-5-2 3-7 5-12 5z", // side parting
  "M11 13c0-5 4-8 9-8s9 3 9 8c0 1-1 2-2 2-1-3-4-4-7-4s-6 1-7 4c-1 0-2-1-2-2zM20 3a3 3 0 1 1 0 6 3 3 0 0 1 0-6z", // bun
  "M9 16c0-7 5-10 11-10s11 3 11 10c-1-1-2-1-3-3-1 2-2 2-3 1-1 2-3 2-5 0-2 2-4 2-5 0-1 1-2 1-3-1-1 2-2 2-3 3z", // curls
];

const MOUTHS = ["M17 23c1.5 1.5 4.5 1.5 6 0", "M17.5 23.5h5", "M17 22.5c1 2 5 2 6 0z"];

export function Avatar({ preset, size = 26, className }: { preset: string | null | undefined; size?: number; className?: string }) {
  const look = avatarLook(preset);
  const gradient = useId();
  const spotX = look.spot.right ? 33 : 7;
  const spotY = look.spot.bottom ? 33 : 7;
  return (
    <svg className={"vl-avatar" + (className ? " " + className : "")} viewBox="0 0 40 40" width={size} height={size} aria-hidden="true">
      <defs>
        <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor={look.background[0]} />
          <stop offset="1" stopColor={look.background[1]} />
        </linearGradient>
      </defs>
      <rect width="40" height="40" rx="10" fill={`url(#${gradient})`} />
      <circle cx={spotX} cy={spotY} r="4" fill="#fff" opacity="0.35" />
      <path d="M6 40c1-8 7-12 14-12s13 4 14 12z" fill={look.shoulders} />
      <circle cx="20" cy="18" r="8.5" fill={look.skin} />
      <path d={HAIR_SHAPES[look.hairStyle]} fill={look.hair} />
      <circle cx="16.8" cy="18.5" r="1" fill="#2b2118" />
      <circle cx="23.2" cy="18.5" r="1" fill="#2b2118" />
      {look.glasses ? (
        <g fill="none" stroke="#2b2118" strokeWidth="0.9">
          <circle cx="16.8" cy="18.5" r="2.6" />
          <circle cx="23.2" cy="18.5" r="2.6" />
          <path d="M19.4 18.5h1.2" />
        </g>
      ) : null}
      <path d={MOUTHS[look.mouth]} fill={look.mouth === 2 ? "#b5483a" : "none"} stroke="#b5483a" strokeWidth="1" strokeLinecap="round" />
    </svg>
  );
}
