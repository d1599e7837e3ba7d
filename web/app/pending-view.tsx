import { Construction } from "lucide-react";
import { EmptyState } from "./kit";

/** What a view or window shows until it is built. */
export function PendingView({ title }: { title: string }) {
  return (
    <EmptyState
      icon={Construction}
      title={title}
      description="This part of Velmaro is not available in this build yet."
      className="mx-auto mt-6 max-w-2xl"
    />
  );
}
