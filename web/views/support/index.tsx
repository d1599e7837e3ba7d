import { Check, ExternalLink, Globe, Heart } from "lucide-react";
import { useI18n } from "../../app/i18n";
import { Badge, Button, Card, SectionHeader } from "../../app/kit";
import { MAKER_NAME, MAKER_SUPPORT_PAGE, MAKER_WEBSITE, makerLinks, openMakerLink } from "../shared/maker-links";

const RED = "#ef4444";

function FilledHeart({ size }: { size: number }) {
  return <Heart size={size} aria-hidden fill={RED} color={RED} className="shrink-0" />;
}

export default function SupportView() {
  const { t } = useI18n();
  const openSupportPage = () => void openMakerLink(makerLinks.supportPage, t);
  const openWebsite = () => void openMakerLink(makerLinks.website, t);
  return (
    <div data-testid="support-view" className="mx-auto max-w-[48rem] space-y-4">
      <Card className="overflow-hidden">
        <div
          className="flex items-center gap-4 p-5"
          style={{ background: `linear-gradient(135deg, ${RED}1a, transparent 70%)` }}
        >
          <div
            className="flex h-12 w-12 shrink-0 items-center justify-center rounded-2xl border"
            style={{ borderColor: `${RED}33`, background: `${RED}1a` }}
          >
            <FilledHeart size={24} />
          </div>
          <div className="min-w-0">
            <div className="flex flex-wrap items-center gap-2">
              <h1 className="text-lg font-semibold text-text">{t("supportDevelopment")}</h1>
              <Badge>{MAKER_NAME}</Badge>
            </div>
            <p className="mt-0.5 text-xs text-muted">{t("supportViewSubtitle")}</p>
          </div>
        </div>
      </Card>

      <Card className="space-y-4 p-5">
        <div className="flex items-start gap-3">
          <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl" style={{ background: `${RED}1a` }}>
            <FilledHeart size={20} />
          </div>
          <SectionHeader title={t("supportVoluntaryTitle")} description={t("supportDevelopmentHint")} />
        </div>
        <div className="grid gap-2 sm:grid-cols-3">
          {(["supportNoSubscription", "supportNoAds", "supportNoLockedFeatures"] as const).map((key) => (
            <div key={key} className="flex items-center gap-2 rounded-xl border border-border px-3 py-2 text-[11px] font-medium text-text">
              <Check size={14} aria-hidden className="shrink-0 text-emerald-400" />
              {t(key)}
            </div>
          ))}
        </div>
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="primary" onClick={openSupportPage}>
            <span className="flex h-5 w-5 items-center justify-center rounded-full bg-white">
              <FilledHeart size={12} />
            </span>
            {t("supportDevelopmentCta")}
          </Button>
          <span className="text-[11px] text-muted">{t("supportVoluntaryNote")}</span>
        </div>
      </Card>

      <Card className="space-y-3 p-5">
        <SectionHeader title={t("supportLinksTitle")} description={t("supportLinksDescription")} />
        <div className="flex items-center gap-3 rounded-xl border border-border px-3 py-2.5">
          <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-accent-soft">
            <Globe size={16} aria-hidden className="text-accent-text" />
          </div>
          <div className="min-w-0 flex-1">
            <div className="text-sm font-medium text-text">{t("supportWebsiteTitle")}</div>
            <div className="truncate font-mono text-[10px] text-muted">{MAKER_WEBSITE}</div>
          </div>
          <Button size="sm" icon={ExternalLink} onClick={openWebsite}>
            {t("visitWebsite")}
          </Button>
        </div>
        <div className="flex items-center gap-3 rounded-xl border border-border px-3 py-2.5">
          <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg" style={{ background: `${RED}1a` }}>
            <FilledHeart size={16} />
          </div>
          <div className="min-w-0 flex-1">
            <div className="text-sm font-medium text-text">{t("supportPaymentTitle")}</div>
            <div className="truncate font-mono text-[10px] text-muted">{MAKER_SUPPORT_PAGE}</div>
          </div>
          <Button size="sm" onClick={openSupportPage}>
            <FilledHeart size={12} />
            {t("openPaymentPage")}
          </Button>
        </div>
      </Card>
    </div>
  );
}
