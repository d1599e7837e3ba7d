// The maker's addresses: the same values as the native link commands hold.
import { commands, isDesktopShell } from "../../app/commands";
import { toast } from "../../app/toast";

export const MAKER_NAME = "Kestrane Labs Ltd";
export const MAKER_WEBSITE = "https://kestranelabs.com";
export const MAKER_WEBSITE_DOMAIN = "kestranelabs.com";
export const MAKER_SUPPORT_EMAIL = "support@kestranelabs.com";
export const MAKER_SUPPORT_PAGE = "https://kestranelabs.com/payment/";

export interface MakerLink {
  address: string;
  open: () => Promise<unknown>;
  failureKey: "websiteOpenFailed" | "emailOpenFailed" | "supportOpenFailed";
}

export const makerLinks = {
  website: { address: MAKER_WEBSITE, open: () => commands.openKestraneLabsWebsite(), failureKey: "websiteOpenFailed" },
  email: {
    address: `mailto:${MAKER_SUPPORT_EMAIL}`,
    open: () => commands.openKestraneLabsEmail(),
    failureKey: "emailOpenFailed",
  },
  supportPage: {
    address: MAKER_SUPPORT_PAGE,
    open: () => commands.openDevelopmentSupport(),
    failureKey: "supportOpenFailed",
  },
} satisfies Record<string, MakerLink>;

/** Through the system opener inside the program; in a plain browser, a new tab without opener or referrer. */
export async function openMakerLink(link: MakerLink, t: (key: string) => string): Promise<void> {
  if (isDesktopShell()) {
    try {
      await link.open();
    } catch {
      toast.error(t(link.failureKey), { description: link.address, duration: 8000 });
    }
    return;
  }
  try {
    window.open(link.address, "_blank", "noopener,noreferrer");
  } catch {
    toast.error(t(link.failureKey), { description: link.address });
  }
}
