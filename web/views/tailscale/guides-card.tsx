import { BookOpen, Network } from "lucide-react";
import { useState } from "react";
import { useI18n } from "../../app/i18n";
import { Card, cn } from "../../app/kit";

type Guide = "same" | "shared";

export function GuidesCard() {
  const { t } = useI18n();
  const [tab, setTab] = useState<Guide>("same");
  const tabs = [
    { id: "same" as const, icon: BookOpen, label: t("tsGuideSameAccountTitle") },
    { id: "shared" as const, icon: Network, label: t("tsGuideSharedAccountTitle") },
  ];
  return (
    <Card className="p-4">
      <h3 className="mb-3 text-sm font-semibold text-text">{t("tsGuidesTitle")}</h3>
      <div role="tablist" className="mb-3 flex flex-wrap gap-1 rounded-xl bg-black/5 dark:bg-black/15 medium:bg-black/15 p-1">
        {tabs.map(({ id, icon: Icon, label }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            onClick={() => setTab(id)}
            className={cn(
              "inline-flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-xs font-medium transition",
              tab === id ? "bg-surface text-text shadow" : "text-muted hover:text-text",
            )}
          >
            <Icon size={14} aria-hidden />
            {label}
          </button>
        ))}
      </div>
      <pre className="text-xs leading-relaxed whitespace-pre-wrap text-muted">
        {tab === "same" ? t("tsGuideSameAccountSteps") : t("tsGuideSharedAccountSteps")}
      </pre>
    </Card>
  );
}
