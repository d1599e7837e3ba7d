import { TriangleAlert } from "lucide-react";
import { Component, Suspense, lazy, type ComponentType, type ReactNode } from "react";
import { useI18n } from "../../app/i18n";
import { EmptyState, Spinner } from "../../app/kit";
import { navItemFor } from "../../app/navigation";
import { PendingView } from "../../app/pending-view";
import { useAppStore } from "../../app/store";
import type { NavId } from "../../app/types";
import { viewLoaders } from "../../views";

// One lazy component per view for the page's life, so a view's chunk is fetched once.
const lazyViews = new Map<NavId, ComponentType>();
// Views whose chunk is already here: drawn at once, without a loading frame in between.
const loadedViews = new Map<NavId, ComponentType>();

/** Fetches a view's chunk ahead of its first showing; settles (never rejects) once it is here or failed. */
export async function preloadView(id: NavId): Promise<void> {
  const load = viewLoaders[id];
  if (!load || loadedViews.has(id)) return;
  try {
    loadedViews.set(id, (await load()).default);
  } catch {
    // The view area shows the failure when the view is drawn.
  }
}

/** The component of a view; undefined when the view is not built. */
function lazyView(id: NavId): ComponentType | undefined {
  const load = viewLoaders[id];
  if (!load) return undefined;
  const loaded = loadedViews.get(id);
  if (loaded) return loaded;
  let view = lazyViews.get(id);
  if (!view) {
    view = lazy(() =>
      load().catch((reason: unknown) => {
        // Forget the failed fetch, so that showing the view again tries once more.
        lazyViews.delete(id);
        throw reason;
      }),
    );
    lazyViews.set(id, view);
  }
  return view;
}

class ViewFailure extends Component<{ title: string; children?: ReactNode }, { error: unknown }> {
  state = { error: null as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <EmptyState
        icon={TriangleAlert}
        title={this.props.title}
        description={`This view could not be loaded: ${String(this.state.error)}`}
        className="mx-auto mt-6 max-w-2xl"
      />
    );
  }
}

function ViewLoading() {
  return (
    <div data-testid="view-loading" className="flex justify-center pt-10 text-muted">
      <Spinner className="h-5 w-5" />
    </div>
  );
}

export function ViewArea() {
  const { t } = useI18n();
  const view = useAppStore((s) => s.view);
  const item = navItemFor(view);
  const padded = view !== "devices";
  const View = lazyView(item.id);
  return (
    <div className="relative min-h-0 flex-1">
      <div
        aria-hidden
        className="pointer-events-none absolute inset-x-0 top-0 h-40"
        style={{ background: "linear-gradient(to bottom, rgba(45,212,191,0.10), transparent 65%)" }}
      />
      <main
        data-testid="view-area"
        data-view={view}
        className={padded ? "relative h-full overflow-y-auto p-4 lg:p-6" : "relative h-full overflow-hidden"}
      >
        {View ? (
          <ViewFailure key={view} title={t(item.labelKey)}>
            <Suspense fallback={<ViewLoading />}>
              <View />
            </Suspense>
          </ViewFailure>
        ) : (
          <PendingView key={view} title={t(item.labelKey)} />
        )}
      </main>
    </div>
  );
}
