import { cn } from "./cn";

// The same drawing as /kestrane-velmaro.svg, inlined so the logo shows before any request.
const logoSvg =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">' +
  '<polygon fill="#0B2239" points="6,12 20,12 20,88 6,88"/>' +
  '<polygon fill="#1375C6" points="20,50 44,12 60,12 30,60"/>' +
  '<polygon fill="#1375C6" points="30,46 40,38 60,88 44,88"/>' +
  '<polygon fill="#0B2239" points="52,12 66,12 80,62 73,88"/>' +
  '<polygon fill="#1375C6" points="94,12 80,62 73,88 80,88 98,12"/>' +
  '<polygon fill="#1375C6" points="62,88 84,88 73,98"/>' +
  "</svg>";

const logoSrc = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(logoSvg)}`;

export function AppLogo({ size = 36, className }: { size?: number; className?: string }) {
  return (
    <img
      src={logoSrc}
      width={size}
      height={size}
      alt="Velmaro logo"
      draggable={false}
      className={cn("shrink-0", className)}
      style={{ width: size, height: size }}
    />
  );
}
